/*
 * Writes lines as ANSI bytes straight to a Win32 handle, with no buffer of its own. Both ways of
 * creating the file start it empty, so wholeLinesEnd_ can count from 0 and serve as the offset to
 * cut back to. Close takes the handle out of the object, after which WriteLine raises and further
 * closing does nothing.
 */
#include "AnsiTextFile.h"

#include <utility>

#include "AnsiText.h"
#include "core/Exception.h"
#include "core/Win32Check.h"

namespace module {

AnsiTextFile::AnsiTextFile(std::wstring path, DWORD creation)
    : path_(std::move(path)),
      file_(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, creation,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {}

AnsiTextFile::AnsiTextFile(std::wstring path) : AnsiTextFile(std::move(path), CREATE_ALWAYS) {
  if (file_ == INVALID_HANDLE_VALUE) Fail(L"No se puede crear el archivo", GetLastError());
}

std::optional<AnsiTextFile> AnsiTextFile::CreateNew(std::wstring path) {
  AnsiTextFile file(std::move(path), CREATE_NEW);
  if (file.IsOpen()) return std::optional<AnsiTextFile>(std::move(file));
  // Read at once, before another system call can replace the code.
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return std::nullopt;
  file.Fail(L"No se puede crear el archivo", code);
}

// The source is left without a handle, so its destructor cannot close the file now held here.
AnsiTextFile::AnsiTextFile(AnsiTextFile&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::exchange(other.file_, INVALID_HANDLE_VALUE)),
      wholeLinesEnd_(other.wholeLinesEnd_) {}

AnsiTextFile::~AnsiTextFile() { CloseQuietly(); }

void AnsiTextFile::Fail(const wchar_t* what, DWORD code) const {
  throw core::EInOutError(std::wstring(what) + L" " + path_ + L": " + core::SystemMessage(code));
}

void AnsiTextFile::WriteLine(std::wstring_view line) {
  constexpr wchar_t kWrite[] = L"No se puede escribir en el archivo";
  if (!IsOpen()) Fail(kWrite, ERROR_INVALID_HANDLE);
  if (GetFileAttributesW(path_.c_str()) == INVALID_FILE_ATTRIBUTES) Fail(kWrite, GetLastError());
  const std::string bytes = ToAnsi(line) + "\r\n";
  // A full disk may take part of the line before it refuses the rest; the
  // next write of the rest then gives the system's reason.
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    BOOL ok = WriteFile(file_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                        &written, nullptr);
    // A successful call that took 0 bytes counts as a failure, since the loop would otherwise not
    // advance.
    if (!ok || written == 0) {
      // Taken before CutBack, whose own system calls may overwrite the last error.
      DWORD code = ok ? ERROR_WRITE_FAULT : GetLastError();
      CutBack();
      Fail(kWrite, code);
    }
    done += written;
  }
  // Advances only after the whole line is written: "ab" adds 4 bytes with its line end.
  wholeLinesEnd_ += static_cast<int64_t>(bytes.size());
}

void AnsiTextFile::CutBack() noexcept {
  LARGE_INTEGER at;
  at.QuadPart = wholeLinesEnd_;
  if (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) SetEndOfFile(file_);
}

void AnsiTextFile::Close() {
  if (!IsOpen()) return;
  // Cleared before anything can raise, so the destructor does not close the handle a second time.
  HANDLE f = std::exchange(file_, INVALID_HANDLE_VALUE);
  const bool flushed = FlushFileBuffers(f);
  const DWORD flushError = flushed ? 0 : GetLastError();
  if (!CloseHandle(f)) Fail(L"No se puede cerrar el archivo", GetLastError());
  if (!flushed) Fail(L"No se puede guardar en el disco el archivo", flushError);
}

void AnsiTextFile::CloseQuietly() noexcept {
  if (!IsOpen()) return;
  HANDLE f = std::exchange(file_, INVALID_HANDLE_VALUE);
  FlushFileBuffers(f);
  CloseHandle(f);
}

}  // namespace module
