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
  remote::Connection* Servidor = nullptr;
};
