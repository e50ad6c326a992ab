/*
 * Turns the path text a client sends into plain segment names, or throws PathRefused. Both member
 * lookups go through segmentsAfter, which cuts off the prefix, splits the rest and has
 * checkSegment vet the pieces; they differ only in the prefix, and both refuse an empty result.
 * The work is on text alone: no file is touched.
 */
#include "PathMapper.h"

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

}  // namespace

PathMapper::PathMapper(std::string basePath, fs::path storageRoot)
    : basePath_(std::move(basePath)), root_(std::move(storageRoot)) {}

std::vector<std::string> PathMapper::segmentsAfter(const std::string& prefix, const std::string& sent) {
    // compare takes at most prefix.size() bytes of sent, so a shorter path simply differs; the
    // match is byte for byte, and "d:\docs" is not under "D:\Docs".
    if (prefix.empty() || sent.compare(0, prefix.size(), prefix) != 0)
        throw PathRefused("La ruta " + sent + " no está bajo " + prefix);
    const std::string rest = sent.substr(prefix.size());
    // "D:\DocsX" begins with "D:\Docs" but is not below it.
    if (!rest.empty() && !isSeparator(prefix.back()) && !isSeparator(rest.front()))
        throw PathRefused("La ruta " + sent + " no está bajo " + prefix);
    std::vector<std::string> segments;
    std::string current;
    // With prefix "D:\Docs", "D:\Docs\\a/b" leaves "\\a/b" and yields "a" and "b".
    for (char c : rest) {
        if (isSeparator(c)) {
            if (!current.empty()) segments.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next
            // segment starts.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last segment has no separator after it to push it.
    if (!current.empty()) segments.push_back(std::move(current));
    for (const auto& s : segments) checkSegment(s, sent);
    return segments;
}

std::vector<std::string> PathMapper::sourceSegments(const std::string& sent) const {
    auto segments = segmentsAfter(basePath_, sent);
    if (segments.empty()) throw PathRefused("La ruta de origen " + sent + " no nombra ningún documento");
    return segments;
}

std::vector<std::string> PathMapper::targetSegments(const std::string& sent) const {
    auto segments = segmentsAfter(targetFolderText(), sent);
    if (segments.empty()) throw PathRefused("La ruta de destino " + sent + " no nombra ningún archivo");
    return segments;
}

}  // namespace appserver
