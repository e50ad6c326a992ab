#include "CancelDuringCalls.h"

#include <utility>

#include "remote/Connection.h"

namespace module {

CancelDuringCalls::CancelDuringCalls(remote::Connection& connection, std::function<bool()> cancel)
    : connection_(connection) {
#if defined(DAREVURA_REMOTE_CANCEL)
  connection_.SetCancel(std::move(cancel));
#else
  (void)cancel;
#endif
}

CancelDuringCalls::~CancelDuringCalls() {
#if defined(DAREVURA_REMOTE_CANCEL)
  connection_.SetCancel({});
#endif
}

}  // namespace module
