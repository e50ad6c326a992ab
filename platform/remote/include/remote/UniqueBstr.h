#pragma once
// Owns one BSTR and frees it with SysFreeString. Move-only.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

#include "remote/Export.h"

namespace remote {

class REMOTE_API UniqueBstr {
public:
  UniqueBstr() = default;
  // A copy of the text; raises std::bad_alloc when the system has no memory.
  explicit UniqueBstr(std::wstring_view text);
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;
  UniqueBstr(UniqueBstr&& other) noexcept;
  UniqueBstr& operator=(UniqueBstr&& other) noexcept;
  ~UniqueBstr();

  static UniqueBstr Attach(BSTR b);
  BSTR Get() const { return b_; }
  [[nodiscard]] BSTR Detach();
  void Reset(BSTR b = nullptr);
  // A null BSTR is the empty text.
  std::wstring_view View() const;

private:
  BSTR b_ = nullptr;
};

}  // namespace remote
