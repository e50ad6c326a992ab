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

// `company list` and `user list`: one line each, on standard output.
void companyListCommand(const std::filesystem::path& config, const std::string& alias);
// Logins and the companies each has a right to; never a hash.
void userListCommand(const std::filesystem::path& config, const std::string& alias);

// Loads a CSV into a company's document index (DocumentImport), lists the
// refused lines on standard error and prints a summary; false when a line
// was refused (the good ones are loaded all the same).
bool documentImportCommand(const std::filesystem::path& config, const std::string& alias,
                           const std::filesystem::path& csv, int company);

}  // namespace appserver
