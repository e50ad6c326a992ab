#pragma once
// Scheme, host and port of the application server, from the connection's
// protocol and server texts.
#include <string>
#include <string_view>

namespace remote {

struct ServerAddress {
  bool secure = true;
  std::wstring host;
  unsigned short port = 443;

  // "host:port", the way errors name the server.
  std::wstring Display() const;
  bool operator==(const ServerAddress&) const = default;
};

// Raises ERemoteError "Protocolo de conexión no soportado: X" for a protocol
// other than HTTP or HTTPS, and "No hay servidor de aplicaciones en la
// conexión" for an empty server.
ServerAddress ParseServerAddress(std::wstring_view protocol, std::wstring_view server);

}  // namespace remote
