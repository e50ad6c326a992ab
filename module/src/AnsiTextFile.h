#pragma once
// A text file of lines in the system's ANSI code page, each ended by carriage
// return and line feed: the import file and its report. A line is either
// wholly in the file or not at all: a write that fails is cut back to the end
// of the last whole line. Failures raise EInOutError naming the file and the
// system's reason; a file still open when the writer goes is closed with the
// whole lines written so far.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace module {

class AnsiTextFile {
public:
  // Creates the file for writing; one of the same name is emptied.
  explicit AnsiTextFile(std::wstring path);
  // Creates the file only when no file of that name exists; nothing when
  // one does, so that two writers never share a file.
  static std::optional<AnsiTextFile> CreateNew(std::wstring path);
  AnsiTextFile(AnsiTextFile&& other) noexcept;
  AnsiTextFile(const AnsiTextFile&) = delete;
  AnsiTextFile& operator=(const AnsiTextFile&) = delete;
  AnsiTextFile& operator=(AnsiTextFile&&) = delete;
  ~AnsiTextFile();

  const std::wstring& Path() const { return path_; }
  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

  // Also refuses the line when the file can no longer be found under its
  // name (its folder was removed or moved): lines written after that would
  // reach nobody.
  void WriteLine(std::wstring_view line);
  // Flushes and closes; an error of either is raised, the handle goes anyway.
  void Close();
  // Closes without raising, for paths that are already leaving with an error.
  void CloseQuietly() noexcept;

private:
  AnsiTextFile(std::wstring path, DWORD creation);
  [[noreturn]] void Fail(const wchar_t* what, DWORD code) const;
  void CutBack() noexcept;

  std::wstring path_;
  HANDLE file_;
  int64_t wholeLinesEnd_ = 0;  // bytes of the whole lines written so far
};

}  // namespace module
