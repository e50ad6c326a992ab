#pragma once
// Owns one VARIANT: initialised on creation, cleared (freeing its BSTR,
// SAFEARRAY or interface) when destroyed or reset. Move-only.
#include <windows.h>
#include <oleauto.h>

#include "remote/Export.h"

namespace remote {

class REMOTE_API UniqueVariant {
public:
  UniqueVariant() noexcept { VariantInit(&v_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  UniqueVariant(UniqueVariant&& other) noexcept;
  UniqueVariant& operator=(UniqueVariant&& other) noexcept;
  ~UniqueVariant();

  // Takes over the contents of v and leaves v empty.
  static UniqueVariant Attach(VARIANT& v) noexcept;
  // A deep copy (VariantCopy); raises EOleError when it fails.
  static UniqueVariant Copy(const VARIANT& v);

  const VARIANT& Get() const { return v_; }
  VARIANT& Get() { return v_; }
  // Clears the current value and gives the address for an out argument.
  VARIANT* Put() noexcept;
  // Gives the contents away; this one is left empty.
  [[nodiscard]] VARIANT Detach() noexcept;
  VARTYPE Type() const { return V_VT(&v_); }

private:
  VARIANT v_;
};

}  // namespace remote
