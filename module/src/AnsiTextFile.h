#pragma once
// The import file: created (or emptied) for writing, lines of text in the
// system's ANSI code page, each ended by carriage return and line feed.
// Failures raise EInOutError; a file still open when the writer is destroyed
// is closed with what was written.
#include <windows.h>

#include <string>

namespace module {

class ImportFile {
public:
  explicit ImportFile(const std::wstring& path);
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;
  ~ImportFile();

  void WriteLine(const std::wstring& line);
  void Close();

private:
  void Write(const std::string& bytes);
  [[noreturn]] void Fail(const wchar_t* what) const;

  std::wstring path_;
  HANDLE file_;
};

}  // namespace module
