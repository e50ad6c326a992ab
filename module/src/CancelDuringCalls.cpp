/*
 * Sets the cancel predicate on the connection for one scope; the connection must outlive this
 * object, whose destructor uses it.
 */
#include "CancelDuringCalls.h"

#include <utility>

#include "remote/Connection.h"

namespace module {

CancelDuringCalls::CancelDuringCalls(remote::Connection& connection, std::function<bool()> cancel)
    : connection_(connection) {
  connection_.SetCancel(std::move(cancel));
}

CancelDuringCalls::~CancelDuringCalls() { connection_.SetCancel({}); }

}  // namespace module
