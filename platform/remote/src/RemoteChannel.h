#pragma once
// The signed-on channel of one connection: where it goes, its HTTP client and
// its token. It reads the connection's target when it signs on, signs on once,
// and once more when a request answers 401 (an expired token). A request that
// fails in passing is sent again on a new client within the retry window
// (RetryBackoff); one call at a time.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ServerAddress.h"
#include "UniqueHandle.h"
#include "remote/BodyReader.h"
#include "remote/Connection.h"
#include "remote/ConnectionSettings.h"
#include "remote/Export.h"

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

// Exported, though internal, for the remote tests that build a server object
// on a channel of their own.
class REMOTE_API RemoteChannel {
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

  void SetCancel(std::function<bool()> cancel) { cancel_ = std::move(cancel); }
  void Reset();
  // The connection has gone: a waiting call is abandoned, later ones refused.
  void Close();
  bool SignedOn() const { return !token_.empty(); }

private:
  struct Worker {  // an exchange's thread that may still run
    UniqueHandle thread;
    std::shared_ptr<HttpClient> client;
  };
  void ReadTarget();
  bool ShouldStop() const;
  HttpResponse Retried(std::wstring_view route, std::string_view body, const BodyConsumer& onOk);
  HttpResponse Attempt(std::wstring_view route, std::string_view body, const BodyConsumer& onOk,
                       bool& delivered);
  HttpResponse SignOn();
  HttpResponse Send(std::wstring_view route, const std::wstring& authorization,
                    std::string_view body, const BodyConsumer& onOk, bool& delivered);
  HttpResponse SendOnWorker(std::wstring path, std::wstring headers, std::string_view body);
  std::shared_ptr<HttpClient> Client();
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
};

}  // namespace remote
