#pragma once
#include <vector>

#include "remote/UniqueVariant.h"

namespace remote {

// The answer of a late-bound call: its result and, when asked for, the
// value the server gave back for each argument, in declaration order.
struct MethodAnswer {
  UniqueVariant result;
  std::vector<UniqueVariant> args;
};

}  // namespace remote
