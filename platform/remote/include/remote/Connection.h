#pragma once
// The remote connection to the application server. It reads where to go
// (Settings) and how long to wait (SessionTimeouts) at the moment of its first
// request, signs on once, and keeps one session with its kept-alive socket
// for every later request, of its client datasets and of its server object
// alike.
//
// A request that fails in passing (refused, reset, closed, timed out, or
// answered 503 or 429) is sent again on a new socket after a short, growing
// pause (or the one the server's Retry-After asks for) until the retry
// window is spent; then the last failure is raised. A method call runs its
// exchange on a worker thread while the calling thread dispatches its window
// messages, so that the windows stay alive; a provider call (whose answer
// fills a dataset a window reads) stays on the calling thread. One call
// waited for at a time: a call started while another waits is refused. A
// method call may be sent ahead (StartMethod) and its answer waited for
// later, several at once, each on a kept connection of its own.
#include <oaidl.h>

#include <functional>
#include <initializer_list>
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
class PendingCall;

struct Timeouts {
  int connectMs = 15000;      // reaching the server
  int receiveMs = 60000;      // what one request waits for its answer
  int retryWindowMs = 10000;  // how long passing failures are tried again, from the first; 0: never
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
  // The time-outs of the session being made (at the first request). The
  // default gives what SetTimeouts stored; derived connections may read the
  // machine's settings here.
  virtual Timeouts SessionTimeouts() const;
  // Asked, on the calling thread, at least every 100 ms while a call waits
  // (for its answer or before another try); true abandons the call within a
  // few hundred ms with core::ECallAbandoned. Null: never.
  void SetCancel(std::function<bool()> cancel);

  // The server's object for late-bound calls: any method name is accepted,
  // Invoke posts methods/{Name}, writes by-reference arguments back and
  // reports the server's error text as DISP_E_EXCEPTION. The object stays
  // usable only while this connection exists.
  ComPtr<IDispatch> AppServer();

  // One request to a dataset provider: POST providers/{provider} with the
  // given JSON body; answers the 200 body (UTF-8 JSON). Raises ERemoteError
  // with the server's text for an error answer or naming the server address
  // for a transport failure, "Hay otra llamada al servidor en curso" while
  // another call of this connection waits, ECallAbandoned when cancelled.
  std::string CallProvider(std::wstring_view provider, std::string_view requestJson);
  // The same, with the 200 answer's body given to onAnswer as it arrives. An
  // answer cut midway is asked for again whole, within the retry window:
  // onAnswer is then called again from its start and must start anew.
  void CallProvider(std::wstring_view provider, std::string_view requestJson,
                    const BodyConsumer& onAnswer);
  // Likewise for POST methods/{method}, dispatching the thread's window
  // messages while it waits.
  std::string CallMethod(std::wstring_view method, std::string_view requestJson);

  // Sends POST methods/{method} now, with the arguments as the server
  // object sends them by reference, and answers at PendingCall::Await with
  // the result and every argument's value given back.
  std::unique_ptr<PendingCall> StartMethod(std::wstring_view method,
                                           std::initializer_list<const VARIANT*> args);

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
