#include "ImportFile.h"

#include "gui/Exception.h"

namespace module {

namespace {

std::wstring SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text ? text : L"";
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
    message.pop_back();
  return message.empty() ? L"error " + std::to_wstring(code) : message;
}

}  // namespace

ImportFile::ImportFile(const std::wstring& path)
    : path_(path),
      file_(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {
  if (file_ == INVALID_HANDLE_VALUE) Fail(L"No se puede crear el archivo");
}

ImportFile::~ImportFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void ImportFile::Fail(const wchar_t* what) const {
  throw gui::EInOutError(std::wstring(what) + L" " + path_ + L": " + SystemMessage(GetLastError()));
}

void ImportFile::Write(const std::string& bytes) {
  DWORD written = 0;
  if (!WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    Fail(L"No se puede escribir en el archivo");
}

void ImportFile::WriteLine(const std::wstring& line) {
  std::string bytes;
  if (!line.empty()) {
    int n = WideCharToMultiByte(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                nullptr, nullptr);
    bytes.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, line.data(), static_cast<int>(line.size()), bytes.data(), n,
                        nullptr, nullptr);
  }
  bytes += "\r\n";
  Write(bytes);
}

void ImportFile::Close() {
  HANDLE f = file_;
  file_ = INVALID_HANDLE_VALUE;
  if (!CloseHandle(f)) Fail(L"No se puede cerrar el archivo");
}

}  // namespace module
