#pragma once
#include <filesystem>

namespace appserver {

// Checks that `certificate` is a readable PEM certificate (with its chain,
// if any) and `key` the private key that matches it, as the server will load
// them at start; throws SettingRefused with the Spanish reason otherwise.
void checkTlsFilePair(const std::filesystem::path& certificate, const std::filesystem::path& key);

}  // namespace appserver
