#pragma once
// What the end-to-end tests read back of a run: a file's bytes, an import
// file's lines, and the line an expected row must have.
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

std::string ReadBytes(const std::filesystem::path& path);

// The text's lines without their CR LF; a last line without one is kept as it is.
std::vector<std::string> FileLines(const std::string& text);

// The import-file line of a row as the fixture exported it (its fourteen
// columns), with the copy's place under the base path's "Integracion".
std::wstring ExpectedLine(const std::vector<std::wstring>& row, const std::wstring& base,
                          const std::wstring& separator = L";");

}  // namespace e2e
