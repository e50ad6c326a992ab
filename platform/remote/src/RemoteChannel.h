#pragma once
// The signed-on channel of one connection: where it goes, its HTTP client and
// its token. It reads the connection's target when it signs on, signs on once,
// and once more when a request answers 401 (an expired token). A request that
// fails in passing is sent again on a new client within the retry window
// (RetryBackoff); one call waited for at a time. Method calls may also be
// sent ahead (Start, for PendingCall), each on a client of its own that the
// channel keeps for the next once the answer came whole.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ExchangeWorker.h"
#include "ServerAddress.h"
#include "UniqueHandle.h"
#include "remote/BodyReader.h"
#include "remote/Connection.h"
#include "remote/ConnectionSettings.h"

namespace remote {

class CallWaiter;
class HttpClient;
struct HttpResponse;

struct ChannelTarget {
  ConnectionSettings settings;
  std::wstring serverGuid;
  std::wstring serverName;
  Timeouts timeouts;
};

class RemoteChannel {
public:
  using TargetSource = std::function<ChannelTarget()>;
  explicit RemoteChannel(TargetSource source);
  ~RemoteChannel();
  RemoteChannel(const RemoteChannel&) = delete;
  RemoteChannel& operator=(const RemoteChannel&) = delete;

  // Blocking: the exchange runs on the calling thread. Pumping: on a worker
  // thread, while the calling thread dispatches its window messages.
  enum class Wait { Blocking, Pumping };

  // POST /{ServerName}/{route} with a JSON body; the 200 answer's body, or
  // with onOk that body given to it as it arrives (and an empty result; such
  // a call is always Blocking). Error answers raise ERemoteError with exactly
  // the server's text.
  std::string Call(std::wstring_view route, std::string_view body,
                   const BodyConsumer& onOk = nullptr, Wait wait = Wait::Blocking);

  // Sends route's request now on a worker thread, signed on as the channel
  // is, with a client of its own and the channel's retries of passing
  // failures; null when it must be sent at Finish instead (not signed on
  // yet, or closed).
  std::unique_ptr<ExchangeWorker> Start(std::wstring_view route, std::string_view body);
  // The started request's 200 answer body, waited for as a pumping Call
  // waits and raising as it raises; an expired token's answer has the
  // request sent again by Call. giveUp, when set, replaces the cancel.
  std::string Finish(ExchangeWorker& worker, std::wstring_view route, std::string_view body,
                     const std::function<bool()>& giveUp);

  void SetCancel(std::function<bool()> cancel) { cancel_ = std::move(cancel); }
  void Reset();
  // The connection has gone: a waiting call is abandoned, later ones refused.
  void Close();
  bool SignedOn() const { return !token_.empty(); }

private:
  struct Worker {  // an exchange that may still run
    ExchangeWorker::Ending ending;
    std::shared_ptr<HttpClient> client;
  };
  void ReadTarget();
  bool ShouldStop() const;
  HttpResponse Retried(std::wstring_view route, std::string_view body, const BodyConsumer& onOk);
  HttpResponse Attempt(std::wstring_view route, std::string_view body, const BodyConsumer& onOk);
  HttpResponse SignOn();
  HttpResponse Send(std::wstring_view route, const std::wstring& authorization,
                    std::string_view body, const BodyConsumer& onOk);
  HttpResponse SendOnWorker(std::wstring path, std::wstring headers, std::string_view body);
  std::shared_ptr<HttpClient> Client();
  std::shared_ptr<HttpClient> LendClient();
  std::wstring PathOf(std::wstring_view route) const;
  void ForgetEndedWorkers();
  std::wstring Headers(const std::wstring& authorization) const;
  [[noreturn]] void RaiseServerError(const HttpResponse& response) const;

  TargetSource source_;
  ChannelTarget target_;
  ServerAddress address_;
  std::shared_ptr<HttpClient> client_;
  std::wstring token_;
  std::function<bool()> cancel_;
  bool closed_ = false;
  bool busy_ = false;
  bool pumping_ = false;          // the running call's way of waiting
  CallWaiter* waiter_ = nullptr;  // the running call's, while there is one
  std::vector<Worker> workers_;
  std::vector<std::shared_ptr<HttpClient>> idle_;  // kept connections for requests sent ahead
};

}  // namespace remote
