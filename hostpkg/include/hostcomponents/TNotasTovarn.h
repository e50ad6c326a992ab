#pragma once
// Notes component of a process window: the form's title and the connection
// through which notes would be kept.
#include <string>

#include "core/Component.h"
#include "remote/Connection.h"

class TNotasTovarn : public gui::Component {
public:
  using gui::Component::Component;

  std::wstring TituloForma;

  // Not owned: the link is dropped when the connection is freed first.
  remote::Connection* Servidor() const { return servidor_; }
  void SetServidor(remote::Connection* servidor) {
    if (servidor_) RemoveFreeNotification(*servidor_);
    servidor_ = servidor;
    if (servidor_) FreeNotification(*servidor_);
  }

protected:
  void Gone(gui::Component& component) override {
    if (&component == servidor_) servidor_ = nullptr;
    gui::Component::Gone(component);
  }

private:
  remote::Connection* servidor_ = nullptr;
};
