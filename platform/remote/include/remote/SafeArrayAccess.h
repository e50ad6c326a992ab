/*
 * Gives typed, flat access to the elements of a SAFEARRAY. The constructor takes the lock and
 * notes pointer and count, which the accessors then use without checking index or element type.
 * The array is not owned and must outlive the guard.
 */
#pragma once
// Locks a SAFEARRAY's data (SafeArrayAccessData) for the guard's lifetime and
// unlocks it once (SafeArrayUnaccessData). Move-only.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <utility>

#include "remote/OleCheck.h"

namespace remote {

template <class T>
class SafeArrayAccess {
public:
  explicit SafeArrayAccess(SAFEARRAY* array) {
    void* data = nullptr;
    ThrowIfFailed(SafeArrayAccessData(array, &data), L"SafeArrayAccessData");
    // Set only once the lock is held, because the destructor unlocks whenever this is not null; a
    // move nulls it in the source for the same reason.
    array_ = array;
    data_ = static_cast<T*>(data);
    size_ = ElementCount(array);
  }
  SafeArrayAccess(const SafeArrayAccess&) = delete;
  SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;
  SafeArrayAccess(SafeArrayAccess&& other) noexcept
      : array_(std::exchange(other.array_, nullptr)),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  SafeArrayAccess& operator=(SafeArrayAccess&&) = delete;
  ~SafeArrayAccess() {
    if (array_) SafeArrayUnaccessData(array_);
  }

  T* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }

private:
  // Elements over all dimensions.
  static std::size_t ElementCount(SAFEARRAY* array) {
    std::size_t n = 1;
    // Bounds of 3 and 4 elements give 12.
    for (USHORT d = 0; d < array->cDims; ++d) n *= array->rgsabound[d].cElements;
    return n;
  }

  SAFEARRAY* array_ = nullptr;
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace remote
