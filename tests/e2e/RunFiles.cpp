/*
 * Reads a file's raw bytes, cuts such text into lines, and builds from a row's columns the line to
 * compare them with.
 */
#include "RunFiles.h"

#include <fstream>
#include <sstream>

#include "core/Text.h"

namespace e2e {

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> FileLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // For a closing CR LF this lands on text.size(), so no empty line follows.
    at = end + 2;
  }
  return lines;
}

std::wstring ExpectedLine(const std::vector<std::wstring>& r, const std::wstring& base,
                          const std::wstring& separator) {
  std::wstring line;
  // Columns 7 and 8 are left out; r needs fourteen elements.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 9, 10, 11}) line += core::Trim(r[i]) + separator;
  return line + base + L"\\Integracion\\" + core::Trim(r[12]) + separator + core::Trim(r[13]);
}

}  // namespace e2e
