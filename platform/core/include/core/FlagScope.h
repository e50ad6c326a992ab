#pragma once
// Holds a flag set for a scope and clears it when the scope ends, however it
// ends (an exception included).

namespace core {

class FlagScope {
public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;
  ~FlagScope() { flag_ = false; }

private:
  bool& flag_;
};

}  // namespace core
