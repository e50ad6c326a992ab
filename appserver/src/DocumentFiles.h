#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Descriptor.h"
#include "HeldFolder.h"

namespace appserver {

// A failed system call of these functions is a FileFailure that tells
// whether the source or the target failed.

// A document opened for reading, and what it is.
struct OpenedDocument {
    enum class State { regular, missing, notAFile };
    State state = State::missing;
    Descriptor fd;
    struct stat status {};
    std::filesystem::path shown;  // for the log
};

// Opens the document named by `segments` below `root`: every folder on the
// way from its parent's descriptor without following links, the document
// itself with O_NOFOLLOW | O_NONBLOCK (a FIFO swapped in cannot hold the
// call) and looked at with fstat on that descriptor. A link anywhere on the
// way, or as the document, is refused (PathRefused, naming `sent`).
OpenedDocument openDocument(const HeldFolder& root, const std::vector<std::string>& segments, const std::string& sent);

// Copies the regular `document` to the file named by `segments` below
// `folder` (the last segment is the file), through a temporary file beside
// it renamed into place, so the target is either untouched or whole. Missing
// folders on the way are made. Every step below `folder` is opened from its
// parent without following links, so a link planted anywhere on the way, or
// as the target, is refused (PathRefused, naming `sent`) instead of being
// followed or replaced, also when it appears while the copy is under way.
void copyIntoFolder(const OpenedDocument& document, const HeldFolder& folder, const std::vector<std::string>& segments,
                    const std::string& sent);

}  // namespace appserver
