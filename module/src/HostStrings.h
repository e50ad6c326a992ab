#pragma once
// Reading the three forms in which texts cross the boundary with the host.
// Each copies the text at once; a null pointer is the empty text.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace module {

// A COM BSTR: its length prefix counts, so embedded NULs are kept.
std::wstring FromBstr(const wchar_t* bstr);
// A NUL-terminated UTF-16 text.
std::wstring FromWidePointer(const wchar_t* text);

// The host runtime's counted string: a pointer to the characters, preceded by
// code page (16 bits), element size (16 bits), reference count (32 bits, -1
// for constants) and length in characters (32 bits). While it lives the
// object holds a reference of its own, so the text cannot go away mid-call.
class HostStringRef {
public:
  explicit HostStringRef(const wchar_t* text);
  HostStringRef(const HostStringRef&) = delete;
  HostStringRef& operator=(const HostStringRef&) = delete;
  ~HostStringRef();
  std::wstring Text() const;

private:
  volatile LONG* RefCount() const;
  const wchar_t* text_;
};

}  // namespace module
