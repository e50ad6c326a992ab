/*
 * Starts a method call ahead on a worker and collects its answer later in Await.
 */
#include "remote/PendingCall.h"

#include <utility>

#include "ExchangeWorker.h"
#include "MethodJson.h"
#include "RemoteChannel.h"

namespace remote {

// The start of worker_ reads the members, as the parameters have been moved from, so worker_ must
// be declared after them.
PendingCall::PendingCall(std::shared_ptr<RemoteChannel> channel, std::wstring method,
                         std::string body, size_t argCount)
    : channel_(std::move(channel)),
      method_(std::move(method)),
      body_(std::move(body)),
      argCount_(argCount),
      worker_(channel_->Start(L"methods/" + method_, body_)) {}

PendingCall::~PendingCall() {
  if (worker_) worker_->Abandon();
}

MethodAnswer PendingCall::Await(const std::function<bool()>& giveUp) {
  const std::wstring route = L"methods/" + method_;
  // Taking the worker out keeps the destructor from abandoning it after Await. Start gives none
  // when the channel is closed or has no token; Call then makes the whole request.
  std::unique_ptr<ExchangeWorker> worker = std::move(worker_);
  std::string answer = worker ? channel_->Finish(*worker, route, body_, giveUp)
                              : channel_->Call(route, body_, nullptr, RemoteChannel::Wait::Pumping);
  return ReadMethodAnswer(method_, std::move(answer), argCount_);
}

}  // namespace remote
