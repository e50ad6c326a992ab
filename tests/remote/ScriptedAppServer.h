#pragma once
// The scripted responder playing the application server's sign-on: POST
// /{ServerName}/session with Basic credentials hands out the tokens "t1",
// "t2", ...; every other request must carry a live Bearer token and goes to
// the test's route.
#include <atomic>
#include <string>

#include "ScriptedHttpServer.h"
#include "remote/Connection.h"

constexpr const wchar_t* kServerName = L"TSrvPrueba";
constexpr const wchar_t* kServerGuid = L"{6F1D2A40-3B7C-4E21-9A55-0C1E2D3F4A5B}";
constexpr const wchar_t* kPassword = L"clave-secreta-ñ";

class ScriptedAppServer {
public:
  explicit ScriptedAppServer(ScriptedHttpServer::Handler route, unsigned short port = 0);

  remote::ConnectionSettings Settings() const;
  // Points the connection here and gives it the server class.
  void Configure(remote::Connection& connection) const;
  // Every token handed out so far answers 401 from now on, as an expired one does.
  void ExpireTokens() { expiredUpTo_ = signOns_.load(); }
  int SignOns() const { return signOns_; }
  ScriptedHttpServer& Http() { return http_; }

private:
  HttpReply Answer(const HttpRequest& request);

  ScriptedHttpServer::Handler route_;
  std::atomic<int> signOns_{0};
  std::atomic<int> expiredUpTo_{0};
  ScriptedHttpServer http_;
};
