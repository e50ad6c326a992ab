#pragma once
// Notes component of a process window: the form's title and the connection
// through which notes would be kept.
#include <string>

#include "core/Component.h"
#include "remote/Connection.h"

class TNotasTovarn : public core::Component {
public:
  using core::Component::Component;

  std::wstring TituloForma;

  // Not owned: null once the connection is freed.
  remote::Connection* Servidor() const { return servidor_.Get(); }
  void SetServidor(remote::Connection* servidor) { servidor_.Set(servidor); }

private:
  core::ComponentLink<remote::Connection> servidor_{*this};
};
