/*
 * Next turns a run of failures into waits; its first call fixes the deadline, which later calls
 * share along with the doubling step.
 */
#include "RetryBackoff.h"

#include <windows.h>

#include <algorithm>

namespace remote {

namespace {
constexpr unsigned long kLongestStep = 2000;
}

std::optional<unsigned long> RetryBackoff::Next(int retryAfterSeconds) {
  const unsigned long long now = GetTickCount64();
  if (!failed_) {
    failed_ = true;
    deadline_ = now + static_cast<unsigned long long>(windowMs_);
  }
  if (now >= deadline_) return std::nullopt;
  unsigned long wait = step_;
  if (retryAfterSeconds >= 0)
    wait = static_cast<unsigned long>(std::min(retryAfterSeconds, 3600)) * 1000;
  else step_ = std::min(step_ * 2, kLongestStep);
  // With 300 ms of the window left, a 2000 ms step is cut to 300.
  return static_cast<unsigned long>(std::min<unsigned long long>(wait, deadline_ - now));
}

}  // namespace remote
