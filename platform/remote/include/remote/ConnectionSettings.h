#pragma once
// Where a connection goes: the sign-on data it reads at its first request.
#include <string>

namespace remote {

struct ConnectionSettings {
  std::wstring protocol;  // "HTTP" or "HTTPS", letter case ignored; empty means HTTPS
  std::wstring server;    // "host" or "host:port"
  std::wstring alias;     // database alias; empty means the server's default
  std::wstring user;
  std::wstring password;  // sent once at sign-on, never written anywhere else
  std::wstring company;   // company code as decimal text
};

}  // namespace remote
