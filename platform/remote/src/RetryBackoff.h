#pragma once
// When a call that failed in passing is tried again: 100 ms after the first
// failure, twice as long after each further one up to 2 s, or the time the
// server's Retry-After asks for; never past the retry window, counted from
// the first failure.
#include <optional>

namespace remote {

class RetryBackoff {
public:
  explicit RetryBackoff(int windowMs) : windowMs_(windowMs < 0 ? 0 : windowMs) {}
  // The wait before the next try, or nothing once the window is spent.
  // retryAfterSeconds < 0: the server asked for nothing.
  std::optional<unsigned long> Next(int retryAfterSeconds);

private:
  int windowMs_;
  unsigned long long deadline_ = 0;  // GetTickCount64 at which the window ends
  bool failed_ = false;
  unsigned long step_ = 100;
};

}  // namespace remote
