#pragma once
// While it lives, the connection's server calls are given up as soon as the
// predicate answers true (the caller then gets core::ECallAbandoned), so that
// a stop asked for during a long call takes effect at once.
#include <functional>

namespace remote {
class Connection;
}

namespace module {

class CancelDuringCalls {
public:
  CancelDuringCalls(remote::Connection& connection, std::function<bool()> cancel);
  CancelDuringCalls(const CancelDuringCalls&) = delete;
  CancelDuringCalls& operator=(const CancelDuringCalls&) = delete;
  ~CancelDuringCalls();

private:
  remote::Connection& connection_;
};

}  // namespace module
