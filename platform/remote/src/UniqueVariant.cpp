/*
 * Owns a VARIANT and moves it by copying its bits; the source is then reset to empty, so that the
 * content is cleared by one owner only.
 */
#include "remote/UniqueVariant.h"

#include "remote/OleCheck.h"

namespace remote {

UniqueVariant::UniqueVariant(UniqueVariant&& other) noexcept : v_(other.v_) {
  VariantInit(&other.v_);
}

UniqueVariant& UniqueVariant::operator=(UniqueVariant&& other) noexcept {
  if (this != &other) {
    VariantClear(&v_);
    v_ = other.v_;
    VariantInit(&other.v_);
  }
  return *this;
}

UniqueVariant::~UniqueVariant() { VariantClear(&v_); }

UniqueVariant UniqueVariant::Attach(VARIANT& v) noexcept {
  UniqueVariant u;
  u.v_ = v;
  VariantInit(&v);
  return u;
}

UniqueVariant UniqueVariant::Copy(const VARIANT& v) {
  UniqueVariant u;
  ThrowIfFailed(VariantCopy(&u.v_, const_cast<VARIANT*>(&v)), L"VariantCopy");
  return u;
}

// Clears first, because a function filling an out-argument overwrites it without releasing what it
// held.
VARIANT* UniqueVariant::Put() noexcept {
  VariantClear(&v_);
  return &v_;
}

VARIANT UniqueVariant::Detach() noexcept {
  VARIANT out = v_;
  VariantInit(&v_);
  return out;
}

}  // namespace remote
