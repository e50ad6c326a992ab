// The connection's transport: where it goes, its sign-on and token renewal,
// its one kept-alive socket, and how it reports server and transport failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ScriptedAppServer.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "remote/Connection.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

HttpReply Ok(const HttpRequest&) { return HttpReply::Json(R"({"result":0,"args":[]})"); }

std::wstring FailureOf(remote::Connection& connection) {
  try {
    connection.CallMethod(L"Generic", R"({"args":[]})");
  } catch (const core::ERemoteError& e) {
    return e.Message();
  }
  return L"(no error)";
}

TEST(Connection, SignsOnOnceAndKeepsOneSocketForAllItsRequests) {
  ScriptedAppServer server(Ok);
  core::Component owner(nullptr);
  auto& connection = owner.Add<remote::Connection>();
  server.Configure(connection);

  for (int i = 0; i < 25; ++i) connection.CallMethod(L"Generic", R"({"args":[]})");

  EXPECT_EQ(server.SignOns(), 1);
  EXPECT_EQ(server.Http().Connections(), 1);
  auto requests = server.Http().Requests();
  ASSERT_EQ(requests.size(), 26u);
  const HttpRequest& signOn = requests[0];
  EXPECT_EQ(signOn.path, "/TSrvPrueba/session");
  // base64 of the UTF-8 text "ana:clave-secreta-ñ"
  EXPECT_EQ(signOn.Header("Authorization"), "Basic YW5hOmNsYXZlLXNlY3JldGEtw7E=");
  for (const HttpRequest& r : requests) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.Header("X-Server-Guid"), core::ToUtf8(kServerGuid));
    EXPECT_EQ(r.Header("X-Alias"), "PRUEBAS");
    EXPECT_EQ(r.Header("X-Company"), "7");
    EXPECT_EQ(r.connection, 1);
  }
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].path, "/TSrvPrueba/methods/Generic");
    EXPECT_EQ(requests[i].Header("Authorization"), "Bearer t1");
    EXPECT_EQ(requests[i].body, R"({"args":[]})");
  }
}

// A kept socket that the server closed while it was idle is replaced, once,
// without the caller seeing anything.
TEST(Connection, ASocketTheServerClosedIsReplaced) {
  ScriptedAppServer server(
      [](const HttpRequest&) { return HttpReply::JsonThenClose(R"({"result":0,"args":[]})"); });
  core::Component owner(nullptr);
  auto& connection = owner.Add<remote::Connection>();
  server.Configure(connection);
  for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(connection.CallMethod(L"Generic", R"({"args":[]})"));
  EXPECT_EQ(server.SignOns(), 1);
  EXPECT_EQ(server.Http().Connections(), 5)
      << "the sign-on and the first call, then one for each call";
}

TEST(Connection, SignsOnAgainOnceWhenItsTokenHasExpired) {
  ScriptedAppServer server(Ok);
  core::Component owner(nullptr);
  auto& connection = owner.Add<remote::Connection>();
  server.Configure(connection);
  connection.CallMethod(L"Generic", "{}");
  server.ExpireTokens();

  EXPECT_EQ(connection.CallMethod(L"Generic", "{}"), R"({"result":0,"args":[]})");
  EXPECT_EQ(server.SignOns(), 2);
  auto requests = server.Http().Requests();
  ASSERT_EQ(requests.size(), 5u);  // sign-on, call, refused call, sign-on, call again
  EXPECT_EQ(requests[4].Header("Authorization"), "Bearer t2");
  EXPECT_EQ(server.Http().Connections(), 1);
}

TEST(Connection, ATokenRefusedRightAfterSigningOnIsAnErrorNotALoop) {
  ScriptedAppServer* self = nullptr;
  ScriptedAppServer server([&](const HttpRequest&) {
    self->ExpireTokens();  // every token is already expired when it is used
    return HttpReply::Error(401, "El token ha vencido");
  });
  self = &server;
  core::Component owner(nullptr);
  auto& connection = owner.Add<remote::Connection>();
  server.Configure(connection);
  EXPECT_EQ(FailureOf(connection), L"El token ha vencido");
  EXPECT_EQ(server.SignOns(), 2);
}

TEST(Connection, ServerErrorsCarryExactlyTheServersText) {
  struct Case {
    int status;
    std::string body;
    std::wstring message;
  } cases[] = {
      {400, R"({"error":"Solicitud mal formada: falta \"args\""})",
       L"Solicitud mal formada: falta \"args\""},
      {403, R"({"error":"El usuario ana no tiene derecho a la empresa 7"})",
       L"El usuario ana no tiene derecho a la empresa 7"},
      {404, R"({"error":"Método desconocido: Generico"})", L"Método desconocido: Generico"},
      {500, R"({"error":"Falla del servidor"})", L"Falla del servidor"},
      {502, "<html>Bad gateway</html>", L"sin texto de error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedAppServer server([&](const HttpRequest&) { return HttpReply{c.status, c.body}; });
    core::Component owner(nullptr);
    auto& connection = owner.Add<remote::Connection>();
    server.Configure(connection);
    std::wstring message = FailureOf(connection);
    if (c.status == 502)
      EXPECT_EQ(message, L"El servidor de aplicaciones " + server.Http().Address() +
                             L" respondió con el estado 502 sin texto de error");
    else EXPECT_EQ(message, c.message);
  }
}

TEST(Connection, ARefusedSignOnShowsTheServersTextAndIsTriedAgainLater) {
  bool refuse = true;
  ScriptedHttpServer http([&](const HttpRequest& r) {
    if (r.path == "/TSrvPrueba/session")
      return refuse ? HttpReply::Error(401, "Usuario o contraseña no válidos")
                    : HttpReply::Json(R"({"token":"ok","expires":"2099-01-01T00:00:00Z"})");
    return HttpReply::Json("{}");
  });
  core::Component owner(nullptr);
  auto& connection = owner.Add<remote::Connection>();
  connection.ServerName = kServerName;
  connection.SetSettings({L"http", http.Address(), L"", L"ana", kPassword, L"7"});

  EXPECT_EQ(FailureOf(connection), L"Usuario o contraseña no válidos");
  EXPECT_FALSE(connection.Connected());
  refuse = false;
  EXPECT_EQ(connection.CallMethod(L"Generic", "{}"), "{}");
  EXPECT_TRUE(connection.Connected());
  for (const HttpRequest& r : http.Requests()) EXPECT_EQ(r.Header("X-Alias"), "");  // default alias
}

// A transport failure names the server and says the cause in Spanish, with
// the system's code after it in parentheses.
TEST(Connection, TransportFailuresNameTheServerAndTheCauseInWords) {
  struct Case {
    const char* what;
    HttpReply reply;
    const wchar_t* cause;
  } cases[] = {
      {"connection dropped", HttpReply::Dropped(), L"se interrumpió la conexión con el servidor ("},
      {"no answer within the receive time-out", HttpReply::Silent(),
       L"se agotó el tiempo de espera ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedAppServer server([&](const HttpRequest&) { return c.reply; });
    core::Component owner(nullptr);
    auto& connection = owner.Add<remote::Connection>();
    server.Configure(connection);
    connection.SetTimeouts({2000, 500, 300});  // the last failure's text, after the retries
    std::wstring message = FailureOf(connection);
    EXPECT_THAT(message, StartsWith(L"No se pudo comunicar con el servidor de aplicaciones " +
                                    server.Http().Address() + L": " + c.cause));
    EXPECT_THAT(message, EndsWith(L")"));
    EXPECT_THAT(message, Not(HasSubstr(kPassword)));
  }
  struct Unreachable {
    std::wstring address;
    const wchar_t* cause;
  } unreachable[] = {
      {L"127.0.0.1:" + std::to_wstring(ScriptedHttpServer::UnusedPort()),
       L"no se pudo establecer la conexión ("},
      {L"servidor-inexistente.invalid:8211", L"no se encontró el nombre del servidor ("},
  };
  for (const Unreachable& u : unreachable) {
    SCOPED_TRACE(core::ToUtf8(u.address));
    core::Component owner(nullptr);
    auto& connection = owner.Add<remote::Connection>();
    connection.ServerName = kServerName;
    connection.SetSettings({L"HTTP", u.address, L"", L"ana", kPassword, L"7"});
    connection.SetTimeouts({2000, 500, 300});
    std::wstring message = FailureOf(connection);
    EXPECT_THAT(message, StartsWith(L"No se pudo comunicar con el servidor de aplicaciones " +
                                    u.address + L": " + u.cause));
    EXPECT_THAT(message, Not(HasSubstr(kPassword)));
  }
}

TEST(Connection, HttpsSpeaksTlsAndSendsNothingInPlainText) {
  ScriptedHttpServer http([](const HttpRequest&) { return HttpReply::Json("{}"); });
  for (const wchar_t* protocol : {L"HTTPS", L"https", L""}) {  // empty means HTTPS
    core::Component owner(nullptr);
    auto& connection = owner.Add<remote::Connection>();
    connection.ServerName = kServerName;
    connection.SetSettings({protocol, http.Address(), L"", L"ana", kPassword, L"7"});
    connection.SetTimeouts({2000, 500});
    std::wstring message = FailureOf(connection);
    EXPECT_THAT(message, StartsWith(L"No se pudo comunicar con el servidor de aplicaciones " +
                                    http.Address()));
    EXPECT_THAT(message, Not(HasSubstr(kPassword)));
  }
  EXPECT_TRUE(http.Requests().empty());  // the plain server never read an HTTP request
  // Each refused handshake is followed by one of the certificate check's own.
  EXPECT_EQ(http.Connections(), 6);
}

TEST(Connection, WhereItGoesIsCheckedBeforeAnythingIsSent) {
  struct Case {
    std::wstring protocol, server, message;
  } cases[] = {
      {L"FTP", L"127.0.0.1:1", L"Protocolo de conexión no soportado: FTP"},
      {L"HTTP", L"", L"No hay servidor de aplicaciones en la conexión"},
      {L"HTTP", L"   ", L"No hay servidor de aplicaciones en la conexión"},
      {L"HTTP", L"127.0.0.1:http",
       L"Puerto no válido en la dirección del servidor de aplicaciones: 127.0.0.1:http"},
      {L"HTTP", L"127.0.0.1:70000",
       L"Puerto no válido en la dirección del servidor de aplicaciones: 127.0.0.1:70000"},
  };
  for (const Case& c : cases) {
    core::Component owner(nullptr);
    auto& connection = owner.Add<remote::Connection>();
    connection.ServerName = kServerName;
    connection.SetSettings({c.protocol, c.server, L"", L"ana", kPassword, L"7"});
    EXPECT_EQ(FailureOf(connection), c.message);
  }
}

// A connection that reads its target at the moment of its first request, as
// the host package's connection reads the sign-on globals.
class LateConnection : public remote::Connection {
public:
  using Connection::Connection;
  remote::ConnectionSettings Settings() const override {
    ++reads;
    return target;
  }
  remote::ConnectionSettings target;
  mutable int reads = 0;
};

TEST(Connection, ReadsItsSettingsWhenItFirstSignsOn) {
  ScriptedAppServer server(Ok);
  core::Component owner(nullptr);
  auto& connection = owner.Add<LateConnection>();
  connection.ServerName = kServerName;
  EXPECT_EQ(connection.reads, 0);
  connection.target = server.Settings();  // known only after the connection was made
  connection.CallMethod(L"Generic", "{}");
  connection.CallMethod(L"Generic", "{}");
  EXPECT_EQ(connection.reads, 1);
  EXPECT_EQ(server.SignOns(), 1);
}

TEST(Connection, ASignOnAnswerWithoutTokenIsRefused) {
  ScriptedHttpServer http([](const HttpRequest&) { return HttpReply::Json(R"({"expires":"x"})"); });
  core::Component owner(nullptr);
  auto& connection = owner.Add<remote::Connection>();
  connection.ServerName = kServerName;
  connection.SetSettings({L"HTTP", http.Address(), L"", L"ana", kPassword, L"7"});
  EXPECT_EQ(FailureOf(connection), L"El servidor de aplicaciones " + http.Address() +
                                       L" no entregó un token al iniciar la sesión");
}

}  // namespace
