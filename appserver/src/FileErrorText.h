#pragma once
#include <filesystem>
#include <string>

namespace appserver {

// The Spanish reason for a system error on a file of the command line (a
// configuration, a certificate, a CSV), e.g. "no existe".
std::string fileErrorReason(int code);

// "No se puede <doing> <path>: <reason>", for a failure the standard
// library reported or for the errno of the call that just failed.
std::string fileErrorText(const std::filesystem::filesystem_error& e);
[[noreturn]] void throwFileError(const std::string& doing, const std::filesystem::path& path);

}  // namespace appserver
