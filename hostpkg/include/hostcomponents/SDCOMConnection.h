#pragma once
// The suite's remote connection. It never holds an address of its own: at the
// moment of its first request it asks its settings source, which the base
// form wires to the sign-on globals, and reads how long to wait from the
// machine's environment:
//   DAREVURA_ESPERA_SERVIDOR      seconds a request waits for its answer
//                                 (1..3600; default 60)
//   DAREVURA_REINTENTOS_SERVIDOR  seconds passing failures are tried again
//                                 (0..3600, 0: never; default 10)
// A value that is no whole number of seconds in range is ignored.
#include <oaidl.h>

#include <functional>

#include "hostcomponents/Export.h"
#include "remote/ComPtr.h"
#include "remote/Connection.h"

class HOSTCOMPONENTS_API SDCOMConnection : public remote::Connection {
public:
  explicit SDCOMConnection(core::Component* owner) : remote::Connection(owner) {}

  std::function<remote::ConnectionSettings()> SettingsSource;
  remote::ConnectionSettings Settings() const override {
    return SettingsSource ? SettingsSource() : remote::Connection::Settings();
  }
  // The stored time-outs with the environment's settings over them.
  remote::Timeouts SessionTimeouts() const override;

  // The server object for late-bound calls: the connection's own, or the one
  // put in its place (a server object of another transport, or a test's).
  remote::ComPtr<IDispatch> AppServerObject() {
    return replacement_ ? replacement_.Share() : AppServer();
  }
  void ReplaceAppServer(remote::ComPtr<IDispatch> object) { replacement_ = std::move(object); }

private:
  remote::ComPtr<IDispatch> replacement_;
};
