#pragma once
#include <filesystem>
#include <string>

namespace appserver {

// `config set ...`: each changes one setting of the configuration file,
// keeping the rest, after checking the new value; a bad value throws
// SettingRefused and leaves the file as it was. Each prints what changed and
// that the service must restart to use it.
void configSetListenCommand(const std::filesystem::path& config, const std::string& address);
void configSetPortCommand(const std::filesystem::path& config, const std::string& port);
void configSetTlsCommand(const std::filesystem::path& config, const std::filesystem::path& certificate,
                         const std::filesystem::path& key);
void configTlsOffCommand(const std::filesystem::path& config);

}  // namespace appserver
