#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace appserver {

// A failed system call of either function is a FileFailure that tells
// whether the source or the target failed.

// Removes everything inside `folder` and returns how many entries went.
// Links inside are removed themselves, never followed.
std::size_t removeContents(const std::filesystem::path& folder);

// Copies `source` to the file named by `segments` below `folder` (the last
// segment is the file), through a temporary file beside it renamed into
// place, so the target is either untouched or whole. Missing folders on the
// way are made. Every step below `folder`, and `folder` itself, is opened
// without following links, so a link planted anywhere on the way, or as the
// target, is refused (PathRefused, naming `sent`) instead of being followed
// or replaced, also when it appears while the copy is under way.
void copyIntoFolder(const std::filesystem::path& source, const std::filesystem::path& folder,
                    const std::vector<std::string>& segments, const std::string& sent);

}  // namespace appserver
