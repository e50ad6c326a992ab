#pragma once
// A method call sent ahead of the moment its answer is needed: its exchange
// runs on a worker thread over a kept connection of its own (a socket the
// channel lends it and takes back once the answer came whole), with the
// channel's retries of passing failures, while the caller goes on. Await
// takes the answer as a one-at-a-time call would have given it; a call
// started before the channel had signed on, or whose token had expired, is
// sent then the ordinary way. A call dropped unawaited is abandoned.
#include <functional>
#include <memory>
#include <string>

#include "remote/Export.h"
#include "remote/MethodAnswer.h"

namespace remote {

class RemoteChannel;
class ExchangeWorker;

class REMOTE_API PendingCall {
public:
  // Every argument is given back (they go by reference, as CallByName sends them).
  PendingCall(std::shared_ptr<RemoteChannel> channel, std::wstring method, std::string body,
              size_t argCount);
  ~PendingCall();
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  // Waits for the answer dispatching the thread's window messages, and
  // raises what the call would have raised. giveUp, when set, replaces the
  // connection's cancel question (core::ECallAbandoned when it answers true).
  // Once only.
  MethodAnswer Await(const std::function<bool()>& giveUp = {});
  // Whether the request went out at the start (else it goes at Await).
  bool Sent() const { return worker_ != nullptr; }

private:
  std::shared_ptr<RemoteChannel> channel_;
  std::wstring method_;
  std::string body_;
  size_t argCount_;
  std::unique_ptr<ExchangeWorker> worker_;  // none: sent at Await
};

}  // namespace remote
