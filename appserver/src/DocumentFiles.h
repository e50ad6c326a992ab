#pragma once
#include <cstddef>
#include <filesystem>

namespace appserver {

// Removes everything inside `folder` and returns how many entries went.
// Links inside are removed themselves, never followed.
std::size_t removeContents(const std::filesystem::path& folder);

// Copies `source` to `target` through a temporary file in the target's
// folder renamed into place, so `target` is either untouched or whole.
// Missing parent folders of the target must already exist.
void copyIntoPlace(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace appserver
