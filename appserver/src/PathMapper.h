#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace appserver {

// A path that the server will not touch; the command answers status 1 with
// this text.
class PathRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Maps the Windows paths a client sends onto the segments of a path below a
// company's storage root. A path must begin with the base path exactly as
// the server reports it; the rest is split at "\" and "/", empty segments
// are skipped, and "." "..", ":" and NUL are refused, so a mapped path can
// only leave the root through a link, and the files below the root are
// opened step by step without following any (HeldFolder).
class PathMapper {
public:
    static constexpr const char* targetFolderName = "Integracion";

    PathMapper(std::string basePath, std::filesystem::path storageRoot);

    const std::string& basePath() const { return basePath_; }
    const std::filesystem::path& storageRoot() const { return root_; }
    std::string targetFolderText() const { return basePath_ + "\\" + targetFolderName; }

    // The segments of `sent` after `prefix` (validated as above).
    static std::vector<std::string> segmentsAfter(const std::string& prefix, const std::string& sent);

    // A source's segments below the storage root; at least one.
    std::vector<std::string> sourceSegments(const std::string& sent) const;
    // A target's segments below the "Integracion" folder; at least one.
    std::vector<std::string> targetSegments(const std::string& sent) const;

private:
    std::string basePath_;
    std::filesystem::path root_;
};

}  // namespace appserver
