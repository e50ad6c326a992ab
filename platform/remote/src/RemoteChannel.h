#pragma once
// The signed-on channel of one connection: where it goes, its HTTP client and
// its token. It reads the connection's target when it signs on, signs on once,
// and once more when a request answers 401 (an expired token).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "remote/BodyReader.h"
#include "remote/Connection.h"
#include "remote/ConnectionSettings.h"
#include "remote/Export.h"

namespace remote {

class HttpClient;
struct HttpResponse;

struct ChannelTarget {
  ConnectionSettings settings;
  std::wstring serverGuid;
  std::wstring serverName;
};

// Exported, though internal, for the remote tests that build a server object
// on a channel of their own.
class REMOTE_API RemoteChannel {
public:
  using TargetSource = std::function<ChannelTarget()>;
  RemoteChannel(TargetSource source, Timeouts timeouts);
  ~RemoteChannel();

  // POST /{ServerName}/{route} with a JSON body; the 200 answer's body, or
  // with onOk that body given to it as it arrives (and an empty result).
  // Error answers raise ERemoteError with exactly the server's text.
  std::string Call(std::wstring_view route, std::string_view body,
                   const BodyConsumer& onOk = nullptr);

  void SetTimeouts(Timeouts timeouts) { timeouts_ = timeouts; }
  void Reset();
  bool SignedOn() const { return !token_.empty(); }

private:
  void EnsureSignedOn();
  void SignOn();
  HttpResponse Send(std::wstring_view route, const std::wstring& authorization,
                    std::string_view body, const BodyConsumer& onOk = nullptr);
  std::wstring Headers(const std::wstring& authorization) const;
  [[noreturn]] void RaiseServerError(const HttpResponse& response) const;

  TargetSource source_;
  Timeouts timeouts_;
  ChannelTarget target_;
  std::unique_ptr<HttpClient> client_;
  std::wstring token_;
};

}  // namespace remote
