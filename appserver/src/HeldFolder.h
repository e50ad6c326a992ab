#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "Descriptor.h"

namespace appserver {

// Opens `name` in the folder `at` never through a link: with openat2 and
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, with
// O_NOFOLLOW otherwise (`name` is one segment, so only its last step could
// be a link). Fails like openat, setting errno.
Descriptor openBeneath(int at, const std::string& name, int flags, mode_t mode = 0);

// A folder held open by its descriptor: whatever is renamed or swapped for
// a link by its name meanwhile, every step below it starts from the folder
// itself and never follows a link. The path is only what logs show.
class HeldFolder {
public:
    HeldFolder() = default;  // holds nothing
    // The folder at `path` (a configured root, which may itself be reached
    // through links); empty (not valid) with errno set when it cannot be opened.
    static HeldFolder open(const std::filesystem::path& path);
    // The folder `name` inside this one, never through a link; empty with
    // errno set when it cannot be opened.
    HeldFolder child(const std::string& name) const;

    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const std::filesystem::path& shown() const { return shown_; }

    // True when `name` in this folder is a link (only to tell why an open failed).
    bool isLink(const std::string& name) const;
    // Removes everything inside and returns how many entries went; a
    // failure is the target's FileFailure. Links are removed, never followed.
    std::size_t removeContents() const;

private:
    HeldFolder(Descriptor fd, std::filesystem::path shown) : fd_(std::move(fd)), shown_(std::move(shown)) {}

    Descriptor fd_;
    std::filesystem::path shown_;
};

}  // namespace appserver
