#include "ScriptedAppServer.h"

#include "core/Text.h"

ScriptedAppServer::ScriptedAppServer(ScriptedHttpServer::Handler route, unsigned short port)
    : route_(std::move(route)), http_([this](const HttpRequest& r) { return Answer(r); }, port) {}

remote::ConnectionSettings ScriptedAppServer::Settings() const {
  return {L"HTTP", http_.Address(), L"PRUEBAS", L"ana", kPassword, L"7"};
}

void ScriptedAppServer::Configure(remote::Connection& connection) const {
  connection.ServerName = kServerName;
  connection.ServerGUID = kServerGuid;
  connection.SetSettings(Settings());
}

HttpReply ScriptedAppServer::Answer(const HttpRequest& request) {
  const std::string prefix = "/" + core::ToUtf8(kServerName) + "/";
  if (request.path == prefix + "session") {
    int n = ++signOns_;
    return HttpReply::Json("{\"token\":\"t" + std::to_string(n) +
                           "\",\"expires\":\"2099-01-01T00:00:00Z\"}");
  }
  std::string auth = request.Header("Authorization");
  int token = auth.rfind("Bearer t", 0) == 0 ? std::atoi(auth.c_str() + 8) : 0;
  if (token <= expiredUpTo_) return HttpReply::Error(401, "El token ha vencido");
  return route_(request);
}
