/*
 * Turns the two connection texts into a scheme, a host and a port, or throws with a text for the
 * user. The protocol is settled first because it sets the default port, 443 or 80, which a port in
 * the server text then replaces.
 */
#include "ServerAddress.h"

#include "SameText.h"
#include "core/Exception.h"
#include "core/Text.h"

namespace remote {

namespace {

bool Secure(std::wstring_view protocol) {
  std::wstring p = core::Trim(protocol);
  if (p.empty() || SameText(p, L"HTTPS")) return true;
  if (SameText(p, L"HTTP")) return false;
  throw core::ERemoteError(L"Protocolo de conexión no soportado: " + std::wstring(protocol));
}

unsigned short Port(std::wstring_view text, std::wstring_view server) {
  unsigned long port = 0;
  for (wchar_t c : text) {
    // The limit is tested before the next digit is added, so port stays at 655359 or below and
    // cannot overflow. 70000 leaves the loop whole and is refused below, as is an empty text,
    // which leaves 0.
    if (c < L'0' || c > L'9' || port > 65535) {
      port = 0;
      break;
    }
    port = port * 10 + (c - L'0');
  }
  if (port == 0 || port > 65535)
    throw core::ERemoteError(L"Puerto no válido en la dirección del servidor de aplicaciones: " +
                             std::wstring(server));
  return static_cast<unsigned short>(port);
}

}  // namespace

std::wstring ServerAddress::Display() const {
  bool ipv6 = host.find(L':') != std::wstring::npos;
  return (ipv6 ? L"[" + host + L"]" : host) + L":" + std::to_wstring(port);
}

ServerAddress ParseServerAddress(std::wstring_view protocol, std::wstring_view server) {
  ServerAddress a;
  a.secure = Secure(protocol);
  a.port = a.secure ? 443 : 80;
  std::wstring s = core::Trim(server);
  if (s.empty()) throw core::ERemoteError(L"No hay servidor de aplicaciones en la conexión");
  std::wstring_view rest = s;
  if (rest.front() == L'[') {  // [IPv6]:port
    size_t close = rest.find(L']');
    if (close == std::wstring_view::npos)
      throw core::ERemoteError(L"Dirección no válida del servidor de aplicaciones: " + s);
    // For "[::1]:8080" the bracket closes at 4: the host is the three characters "::1" and ":8080"
    // remains.
    a.host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest.front() != L':')
        throw core::ERemoteError(L"Dirección no válida del servidor de aplicaciones: " + s);
      a.port = Port(rest.substr(1), s);
    }
  } else if (size_t colon = rest.rfind(L':');
             colon != std::wstring_view::npos && rest.find(L':') == colon) {
    a.host = rest.substr(0, colon);
    a.port = Port(rest.substr(colon + 1), s);
  } else {
    a.host = rest;  // a bare IPv6 address has several colons and no port
  }
  // Reached with no host by ":8080" and by "[]".
  if (a.host.empty()) throw core::ERemoteError(L"No hay servidor de aplicaciones en la conexión");
  return a;
}

}  // namespace remote
