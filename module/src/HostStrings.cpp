#include "HostStrings.h"

#include <cstdint>
#include <cstring>

namespace module {

std::wstring FromBstr(const wchar_t* bstr) {
  if (!bstr) return {};
  return std::wstring(bstr, SysStringLen(const_cast<BSTR>(bstr)));
}

std::wstring FromWidePointer(const wchar_t* text) {
  return text ? std::wstring(text) : std::wstring();
}

namespace {
struct HostStringHeader {
  uint16_t codePage;
  uint16_t elementSize;
  int32_t refCount;
  int32_t length;
};
const HostStringHeader* HeaderOf(const wchar_t* text) {
  return reinterpret_cast<const HostStringHeader*>(reinterpret_cast<const char*>(text) -
                                                   sizeof(HostStringHeader));
}
}  // namespace

HostStringRef::HostStringRef(const wchar_t* text) : text_(text) {
  if (auto* rc = RefCount()) InterlockedIncrement(rc);
}

HostStringRef::~HostStringRef() {
  // The caller still holds its own reference, so ours is never the last.
  if (auto* rc = RefCount()) InterlockedDecrement(rc);
}

volatile LONG* HostStringRef::RefCount() const {
  if (!text_ || HeaderOf(text_)->refCount == -1) return nullptr;
  return reinterpret_cast<volatile LONG*>(const_cast<int32_t*>(&HeaderOf(text_)->refCount));
}

std::wstring HostStringRef::Text() const {
  if (!text_) return {};
  int32_t length = HeaderOf(text_)->length;
  return std::wstring(text_, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace module
