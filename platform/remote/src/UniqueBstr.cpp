/*
 * Owns one BSTR and frees it on destruction or replacement; Attach takes over an existing string
 * and Detach gives it up.
 */
#include "remote/UniqueBstr.h"

#include <new>
#include <utility>

namespace remote {

// The length is passed along, so embedded nulls survive. Empty text still allocates a string, so
// null means out of memory.
UniqueBstr::UniqueBstr(std::wstring_view text)
    : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
  if (!b_) throw std::bad_alloc();
}

UniqueBstr::UniqueBstr(UniqueBstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}

UniqueBstr& UniqueBstr::operator=(UniqueBstr&& other) noexcept {
  if (this != &other) Reset(std::exchange(other.b_, nullptr));
  return *this;
}

UniqueBstr::~UniqueBstr() { Reset(); }

UniqueBstr UniqueBstr::Attach(BSTR b) {
  UniqueBstr u;
  u.b_ = b;
  return u;
}

BSTR UniqueBstr::Detach() { return std::exchange(b_, nullptr); }

void UniqueBstr::Reset(BSTR b) {
  if (BSTR old = std::exchange(b_, b)) SysFreeString(old);
}

std::wstring_view UniqueBstr::View() const {
  return b_ ? std::wstring_view(b_, SysStringLen(b_)) : std::wstring_view();
}

}  // namespace remote
