#pragma once
// One HTTP exchange on a thread of the process's thread pool while the
// calling thread waits for it with a CallWaiter (dispatching its window
// messages meanwhile). The pool keeps its threads for the next exchanges (a
// thread per exchange costs, under Wine, as much as the exchange).
//
// A caller may abandon the wait (cancel, or its connection going). So that
// nothing the exchange still uses is freed under it, the pool's callback
// shares the exchange's state with the caller (the request, the answer, the
// client that sends it, the event that says it is done) and holds a
// reference to this library, given back once the callback has returned
// (FreeLibraryWhenCallbackReturns): the library is never unloaded under it.
// An abandoned exchange's client is aborted; the exchange then ends when the
// server answers or the client's own time-outs strike (see
// HttpClient::Abort).
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "CallWaiter.h"
#include "HttpClient.h"
#include "UniqueHandle.h"

namespace remote {

class ExchangeWorker {
public:
  using Exchange = std::function<HttpResponse()>;
  // Starts `exchange` (which owns what it sends, `client` among it) at once.
  ExchangeWorker(std::shared_ptr<HttpClient> client, Exchange exchange);

  // Says whether the exchange has ended, for whoever must know it: asked
  // without a call to the system (each one goes to the wineserver).
  class Ending;
  Ending Watch() const;
  // The exchange's answer, or its failure raised here. When the waiter
  // raises (the call is abandoned) the client is aborted first.
  HttpResponse Await(CallWaiter& waiter);
  // The client the exchange went on, for another once the answer came whole.
  const std::shared_ptr<HttpClient>& Client() const { return shared_->client; }
  // The exchange is no longer waited for: its client is aborted.
  void Abandon() { shared_->client->Abort(); }

private:
  struct Shared {
    std::shared_ptr<HttpClient> client;
    Exchange exchange;
    HttpResponse response;
    std::exception_ptr failure;
    std::atomic<bool> ended{false};  // read without a system call
    void Run() noexcept;
    // The event to wait on, made by the first who must wait; null once the
    // exchange has ended. An answer already in costs no event and no wait,
    // each of them a round trip to the wineserver.
    HANDLE EventToWait();

  private:
    void End() noexcept;
    std::mutex mutex_;  // the event's making against the end
    UniqueHandle done_;
  };
  struct Start {
    std::shared_ptr<Shared> shared;
    HMODULE library;
  };
  static void CALLBACK Main(PTP_CALLBACK_INSTANCE instance, void* start);

  std::shared_ptr<Shared> shared_;
};

class ExchangeWorker::Ending {
public:
  bool Ended() const { return shared_->ended.load(); }
  // Waits for the end at most ms.
  void Wait(DWORD ms) const {
    if (HANDLE done = shared_->EventToWait()) WaitForSingleObject(done, ms);
  }

private:
  friend class ExchangeWorker;
  explicit Ending(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace remote
