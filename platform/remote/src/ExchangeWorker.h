#pragma once
// One HTTP exchange on a thread of its own while the calling thread waits
// for it with a CallWaiter (dispatching its window messages meanwhile).
//
// A caller may abandon the wait (cancel, or its connection going). So that
// nothing the thread still uses is freed under it, the thread shares the
// exchange's state with the caller (the request, the answer, the client that
// sends it, the event that says it is done) and holds a reference to this
// library, given back as it exits (FreeLibraryAndExitThread): the library is
// never unloaded under it. An abandoned exchange's client is aborted; the
// thread then ends when the server answers or the client's own time-outs
// strike (see HttpClient::Abort).
#include <exception>
#include <functional>
#include <memory>

#include "CallWaiter.h"
#include "HttpClient.h"
#include "UniqueHandle.h"

namespace remote {

class ExchangeWorker {
public:
  using Exchange = std::function<HttpResponse()>;
  // Starts `exchange` (which owns what it sends, `client` among it) at once.
  ExchangeWorker(std::shared_ptr<HttpClient> client, Exchange exchange);

  // The thread, for whoever must know when it has ended.
  UniqueHandle TakeThread() { return std::move(thread_); }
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
    UniqueHandle done;
    void Run() noexcept;
  };
  struct Start {
    std::shared_ptr<Shared> shared;
    HMODULE library;
  };
  static DWORD WINAPI Main(void* start);

  std::shared_ptr<Shared> shared_;
  UniqueHandle thread_;
};

}  // namespace remote
