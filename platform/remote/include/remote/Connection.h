#pragma once
// The remote connection to the application server. It reads where to go
// (Settings) at the moment of its first request, signs on once, and keeps one
// WinHTTP session with its kept-alive socket for every later request, of its
// client datasets and of its server object alike.
#include <oaidl.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/Component.h"
#include "remote/BodyReader.h"
#include "remote/ComPtr.h"
#include "remote/ConnectionSettings.h"
#include "remote/Export.h"

namespace remote {

class RemoteChannel;

struct Timeouts {
  int connectMs = 15000;   // reaching the server
  int receiveMs = 300000;  // waiting for an answer (a large provider answer or a long copy)
};

class REMOTE_API Connection : public core::Component {
public:
  explicit Connection(core::Component* owner);
  ~Connection() override;

  // The server class: path prefix "/{ServerName}", header X-Server-Guid.
  std::wstring ServerGUID, ServerName;

  // Where to connect. Derived connections read the sign-on globals here; the
  // default gives what SetSettings stored.
  virtual ConnectionSettings Settings() const;
  void SetSettings(ConnectionSettings settings);
  // Applies to the session made at the next first request.
  void SetTimeouts(Timeouts timeouts);

  // The server's object for late-bound calls: any method name is accepted,
  // Invoke posts methods/{Name}, writes by-reference arguments back and
  // reports the server's error text as DISP_E_EXCEPTION. The object stays
  // usable only while this connection exists.
  ComPtr<IDispatch> AppServer();

  // One request to a dataset provider: POST providers/{provider} with the
  // given JSON body; answers the 200 body (UTF-8 JSON). Raises ERemoteError
  // with the server's text for an error answer or naming the server address
  // for a transport failure.
  std::string CallProvider(std::wstring_view provider, std::string_view requestJson);
  // The same, with the 200 answer's body given to onAnswer as it arrives.
  void CallProvider(std::wstring_view provider, std::string_view requestJson,
                    const BodyConsumer& onAnswer);
  // Likewise for POST methods/{method}.
  std::string CallMethod(std::wstring_view method, std::string_view requestJson);

  // Forgets the token and closes the session; the next request reads the
  // settings again and signs on anew.
  void Disconnect();
  bool Connected() const;

private:
  ConnectionSettings settings_;
  Timeouts timeouts_;
  std::shared_ptr<RemoteChannel> channel_;
};

}  // namespace remote
