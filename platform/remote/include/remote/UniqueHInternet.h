#pragma once
// Owns one WinHTTP handle (session, connection or request) and closes it with
// WinHttpCloseHandle. The handle is kept as void* so that this header does not
// bring winhttp.h into translation units that may use wininet.h. Move-only.
#include <utility>

#include "remote/Export.h"

namespace remote {

class REMOTE_API UniqueHInternet {
public:
  UniqueHInternet() = default;
  explicit UniqueHInternet(void* handle) noexcept : h_(handle) {}
  UniqueHInternet(const UniqueHInternet&) = delete;
  UniqueHInternet& operator=(const UniqueHInternet&) = delete;
  UniqueHInternet(UniqueHInternet&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  UniqueHInternet& operator=(UniqueHInternet&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.h_, nullptr));
    return *this;
  }
  ~UniqueHInternet() { Reset(); }

  void* Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Reset(void* handle = nullptr) noexcept;

private:
  void* h_ = nullptr;
};

}  // namespace remote
