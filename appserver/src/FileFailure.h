#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

#include "FailureKind.h"

namespace appserver {

// A system call on a document's file or on the target folder that failed.
// what() is the detail for the server's log: the step, the server's own path
// and the system's (English) text. The client gets `reason()`, in Spanish,
// and `kind()`: which side failed decides whether the row alone is lost.
class FileFailure : public std::runtime_error {
public:
    enum class Side { source, target };

    FileFailure(Side side, int code, const std::string& detail);
    // A failure the standard library reported, on the target's side.
    explicit FileFailure(const std::filesystem::filesystem_error& e);

    Side side() const noexcept { return side_; }
    int code() const noexcept { return code_; }
    FailureKind kind() const;
    std::string reason() const;

private:
    Side side_;
    int code_;
};

// Throws the FileFailure of the call that just failed (its errno).
[[noreturn]] void throwFileFailure(FileFailure::Side side, const std::string& what, const std::filesystem::path& path);

}  // namespace appserver
