#pragma once
// A request that got no answer, with the code that says why: the channel
// tries again after a passing fault (refused, reset, closed, timed out) and
// not after a lasting one (a refused certificate, a name nobody knows).
#include <string>

#include "core/Exception.h"

namespace remote {

class ETransportError : public core::ERemoteError {
public:
  ETransportError(std::wstring message, unsigned long code)
      : core::ERemoteError(std::move(message)), code_(code) {}
  unsigned long Code() const { return code_; }
  bool Transient() const;

private:
  unsigned long code_;
};

}  // namespace remote
