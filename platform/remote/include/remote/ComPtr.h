#pragma once
// Owns one reference to a COM object and releases it once. Move-only: a
// second owner takes its own reference explicitly with Share().
#include <unknwn.h>

#include <utility>

namespace remote {

template <class T>
class ComPtr {
public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already holds (a fresh object, an out argument).
  static ComPtr Attach(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  // Takes a reference of its own on an object someone else owns.
  static ComPtr Borrow(T* p) {
    if (p) p->AddRef();
    return Attach(p);
  }
  ComPtr Share() const { return Borrow(p_); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Releases the current object and gives the address for an out argument.
  T** Put() {
    Reset();
    return &p_;
  }
  // Gives the reference away to the caller.
  [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }
  void Reset(T* p = nullptr) {
    if (T* old = std::exchange(p_, p)) old->Release();
  }

private:
  T* p_ = nullptr;
};

}  // namespace remote
