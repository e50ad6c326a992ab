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

// Maps the Windows paths a client sends onto a company's storage root. A
// path must begin with the base path exactly as the server reports it; the
// rest is split at "\" and "/", empty segments are skipped, and "." "..",
// ":" and NUL are refused, so a mapped path can only leave the root through
// a link: a source must resolve inside the root, and a target may not pass
// through a link at all, nor be one.
class PathMapper {
public:
    PathMapper(std::string basePath, std::filesystem::path storageRoot);

    const std::string& basePath() const { return basePath_; }
    const std::filesystem::path& storageRoot() const { return root_; }
    std::string targetFolderText() const { return basePath_ + "\\Integracion"; }
    std::filesystem::path targetFolder() const { return root_ / "Integracion"; }

    // The segments of `sent` after `prefix` (validated as above).
    static std::vector<std::string> segmentsAfter(const std::string& prefix, const std::string& sent);

    std::filesystem::path mapSource(const std::string& sent) const;
    std::filesystem::path mapTarget(const std::string& sent) const;
    // The target's segments below the "Integracion" folder (validated as above).
    std::vector<std::string> targetSegments(const std::string& sent) const;

private:
    std::string basePath_;
    std::filesystem::path root_;
};

// True when `path`, with every link resolved (a missing tail is taken as
// written), lies inside `folder` resolved the same way (or is it).
bool resolvesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace appserver
