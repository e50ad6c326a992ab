#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace appserver {

// The command line's operations; main only parses the options and calls
// these. Errors are exceptions with the text to print.

// Writes a default configuration when the file is missing, makes the
// signing key when it is missing, and creates and migrates every alias's
// database.
void initCommand(const std::filesystem::path& config);
// Only the signing key, when it is missing: the package makes it as root in
// a folder the service's user cannot write, and the rest of `init` as that
// user, so that root never writes where that user could plant a link.
void initKeyCommand(const std::filesystem::path& config);

// Creates or updates a user and grants it the companies.
void userAddCommand(const std::filesystem::path& config, const std::string& alias, const std::string& login,
                    const std::vector<int>& companies, const std::string& password);
// A new password for an existing user; its earlier tokens stop working.
void userPasswdCommand(const std::filesystem::path& config, const std::string& alias, const std::string& login,
                       const std::string& password);
// Removes a user with its rights; its tokens stop working.
void userRemoveCommand(const std::filesystem::path& config, const std::string& alias, const std::string& login);
void userRevokeCommand(const std::filesystem::path& config, const std::string& alias, const std::string& login,
                       const std::vector<int>& companies);

void companyAddCommand(const std::filesystem::path& config, const std::string& alias, int code, const std::string& name,
                       const std::string& basePath, const std::filesystem::path& storageRoot);

struct SeedRequest {
    std::string alias;
    int documents = 400;
    std::optional<std::filesystem::path> storage;  // default: the configuration's
    bool writeFiles = true;
};
void seedCommand(const std::filesystem::path& config, const SeedRequest& request);

struct ServeRequest {
    std::optional<std::string> listen;
    std::optional<unsigned short> port;
    std::optional<unsigned> threads;
    std::optional<std::filesystem::path> portFile;
};
void serveCommand(const std::filesystem::path& config, const ServeRequest& request);

// The password for `user add` and `user passwd`: APPSERVER_PASSWORD when set, else the first
// line of standard input.
std::string readPassword();

}  // namespace appserver
