#pragma once
// The suite's remote connection. It never holds an address of its own: at the
// moment of its first request it asks its settings source, which the base
// form wires to the sign-on globals.
#include <oaidl.h>

#include <functional>

#include "remote/ComPtr.h"
#include "remote/Connection.h"

class SDCOMConnection : public remote::Connection {
public:
  explicit SDCOMConnection(core::Component* owner) : remote::Connection(owner) {}

  std::function<remote::ConnectionSettings()> SettingsSource;
  remote::ConnectionSettings Settings() const override {
    return SettingsSource ? SettingsSource() : remote::Connection::Settings();
  }

  // The server object for late-bound calls: the connection's own, or the one
  // put in its place (a server object of another transport, or a test's).
  remote::ComPtr<IDispatch> AppServerObject() {
    return replacement_ ? replacement_.Share() : AppServer();
  }
  void ReplaceAppServer(remote::ComPtr<IDispatch> object) { replacement_ = std::move(object); }

private:
  remote::ComPtr<IDispatch> replacement_;
};
