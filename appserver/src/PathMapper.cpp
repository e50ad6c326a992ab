#include "PathMapper.h"

#include <algorithm>
#include <optional>

namespace appserver {
namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

void checkSegment(const std::string& segment, const std::string& sent) {
    if (segment == "." || segment == "..")
        throw PathRefused("La ruta " + sent + " contiene un segmento \"" + segment + "\" no permitido");
    if (segment.find(':') != std::string::npos)
        throw PathRefused("La ruta " + sent + " contiene \":\" en el segmento \"" + segment + "\"");
    if (segment.find('\0') != std::string::npos) throw PathRefused("La ruta " + sent + " contiene un carácter nulo");
}

// True when a step of `path` below `folder`, up to the first one missing,
// is a link (or cannot be looked at).
bool linkOnTheWay(const fs::path& folder, const fs::path& path) {
    fs::path current = folder;
    for (auto it = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).second; it != path.end();
         ++it) {
        current /= *it;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(current, ec);
        if (status.type() == fs::file_type::not_found) return false;
        if (ec || fs::is_symlink(status)) return true;
    }
    return false;
}

fs::path join(const fs::path& root, const std::vector<std::string>& segments) {
    fs::path p = root;
    for (const auto& s : segments) p /= s;
    return p;
}

}  // namespace

PathMapper::PathMapper(std::string basePath, fs::path storageRoot)
    : basePath_(std::move(basePath)), root_(std::move(storageRoot)) {}

std::vector<std::string> PathMapper::segmentsAfter(const std::string& prefix, const std::string& sent) {
    if (prefix.empty() || sent.compare(0, prefix.size(), prefix) != 0)
        throw PathRefused("La ruta " + sent + " no está bajo " + prefix);
    const std::string rest = sent.substr(prefix.size());
    // "D:\DocsX" begins with "D:\Docs" but is not below it.
    if (!rest.empty() && !isSeparator(prefix.back()) && !isSeparator(rest.front()))
        throw PathRefused("La ruta " + sent + " no está bajo " + prefix);
    std::vector<std::string> segments;
    std::string current;
    for (char c : rest) {
        if (isSeparator(c)) {
            if (!current.empty()) segments.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) segments.push_back(std::move(current));
    for (const auto& s : segments) checkSegment(s, sent);
    return segments;
}

fs::path PathMapper::mapSource(const std::string& sent) const {
    const auto segments = segmentsAfter(basePath_, sent);
    if (segments.empty()) throw PathRefused("La ruta de origen " + sent + " no nombra ningún documento");
    const fs::path p = join(root_, segments);
    if (!resolvesInside(p, root_))
        throw PathRefused("La ruta de origen " + sent + " sale del almacenamiento de la empresa");
    return p;
}

std::vector<std::string> PathMapper::targetSegments(const std::string& sent) const {
    auto segments = segmentsAfter(targetFolderText(), sent);
    if (segments.empty()) throw PathRefused("La ruta de destino " + sent + " no nombra ningún archivo");
    return segments;
}

fs::path PathMapper::mapTarget(const std::string& sent) const {
    const auto segments = targetSegments(sent);
    const fs::path p = join(targetFolder(), segments);
    if (linkOnTheWay(targetFolder(), p)) throw PathRefused("La ruta de destino " + sent + " pasa por un enlace");
    return p;
}

namespace {

// The answer with every link resolved from the file system root: a look-up
// per component of both paths.
bool resolvedInside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto [b, r] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    return b == base.end();
}

// The same answer, cheaply, for a path written below the folder: with no
// "." or ".." and no link among its existing components below the folder,
// it resolves below wherever the folder resolves. Nothing when that does
// not hold and the paths must be resolved.
std::optional<bool> writtenInsideWithoutLinks(const fs::path& path, const fs::path& folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    if (f != folder.end()) return std::nullopt;
    fs::path current = folder;
    for (; p != path.end(); ++p) {
        if (p->empty() || *p == "." || *p == "..") return std::nullopt;
        current /= *p;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(current, ec);
        if (status.type() == fs::file_type::not_found) return true;  // the rest is taken as written
        if (ec || fs::is_symlink(status)) return std::nullopt;
    }
    return true;
}

}  // namespace

bool resolvesInside(const fs::path& path, const fs::path& folder) {
    if (const auto inside = writtenInsideWithoutLinks(path, folder)) return *inside;
    return resolvedInside(path, folder);
}

}  // namespace appserver
