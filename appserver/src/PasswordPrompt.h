#pragma once
#include <string>

namespace appserver {

// The password for `user add` and `user passwd`: APPSERVER_PASSWORD when
// set; on a terminal, asked twice without echo ("Contraseña: ", "Repita la
// contraseña: ") and refused when the two differ; otherwise the first line
// of standard input.
std::string readPassword();

}  // namespace appserver
