// What the connection does when the server fails in passing: refused, reset
// or closed connections, busy answers (503, 429) and stalls are tried again
// on a new socket within the retry window; lasting failures are not; and the
// host's connection takes its time-outs from the machine's environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "ScriptedAppServer.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "hostcomponents/SDCOMConnection.h"
#include "remote/Connection.h"
#include "testsupport/Threads.h"

using ::testing::Ge;
using ::testing::StartsWith;

namespace {

HttpReply Ok(const HttpRequest&) { return HttpReply::Json(R"({"result":0,"args":[]})"); }

int MethodRequests(ScriptedAppServer& server) {
  int n = 0;
  for (const HttpRequest& r : server.Http().Requests())
    if (r.path.find("/methods/") != std::string::npos) ++n;
  return n;
}

std::wstring FailureOf(remote::Connection& connection) {
  try {
    connection.CallMethod(L"Generic", R"({"args":[]})");
  } catch (const core::ERemoteError& e) {
    return e.Message();
  }
  return L"(no error)";
}

// A provider call whose consumer reads the whole answer as it arrives.
void ReadProvider(remote::Connection& connection) {
  connection.CallProvider(L"SPrvPrueba", "{}", [](remote::BodyReader& body) {
    char buffer[256];
    while (body.Read(buffer, sizeof buffer) > 0) {
    }
  });
}

// The route's first `failures` answers are `first`, every later one a plain
// success. Twice by default: a kept socket found closed before any answer
// gets one new socket inside the transport already; the second failure is
// the connection's to try again.
struct FirstThenOk {
  HttpReply first;
  int failures = 2;
  int seen = 0;
  HttpReply operator()(const HttpRequest& r) { return seen++ < failures ? first : Ok(r); }
};

TEST(ConnectionRetry, ARefusedConnectionSucceedsOnceTheServerListens) {
  const unsigned short port = ScriptedHttpServer::UnusedPort();
  std::optional<ScriptedAppServer> server;
  core::Component owner(nullptr);
  auto& connection = owner.Add<remote::Connection>();
  connection.ServerName = kServerName;
  connection.ServerGUID = kServerGuid;
  connection.SetSettings(
      {L"HTTP", L"127.0.0.1:" + std::to_wstring(port), L"PRUEBAS", L"ana", kPassword, L"7"});
  connection.SetTimeouts({2000, 2000, 8000});
  std::thread starter([&] {
    Sleep(300);  // the sign-on is refused meanwhile
    server.emplace(Ok, port);
  });
  EXPECT_EQ(FailureOf(connection), L"(no error)");
  testsupport::JoinThread(starter);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->SignOns(), 1);
  EXPECT_EQ(MethodRequests(*server), 1);
}

// A busy server is asked again once the time its Retry-After names has passed.
TEST(ConnectionRetry, BusyAnswersAreTriedAgainAfterTheTimeTheServerAsks) {
  for (int status : {503, 429}) {
    SCOPED_TRACE(status);
    FirstThenOk route{HttpReply::Busy(status, 1), 1};
    ScriptedAppServer server(std::ref(route));
    core::Component owner(nullptr);
    auto& connection = owner.Add<remote::Connection>();
    server.Configure(connection);
    EXPECT_EQ(FailureOf(connection), L"(no error)");
    std::vector<HttpRequest> calls;
    for (const HttpRequest& r : server.Http().Requests())
      if (r.path.find("/methods/") != std::string::npos) calls.push_back(r);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_THAT(calls[1].arrived - calls[0].arrived, Ge(std::chrono::milliseconds(900)))
        << "the second request came before the second the server asked for";
    EXPECT_NE(calls[0].connection, calls[1].connection) << "tried again on a new socket";
  }
}

// A failure is tried again, before any of the answer reached its reader or
// after: a streamed answer cut short is asked for again whole.
TEST(ConnectionRetry, TransportFailuresAreTriedAgainEvenAfterPartOfTheAnswerWasRead) {
  struct Case {
    const char* what;
    HttpReply first;
    bool provider;
    int requests;  // to the route, with the retry
    bool fails;
  } cases[] = {
      {"method: closed without an answer", HttpReply::Dropped(), false, 3, false},
      {"method: reset", HttpReply::ResetConnection(), false, 3, false},
      {"method: answer cut short", HttpReply::Truncated(R"({"result":)"), false, 3, false},
      {"provider: closed without an answer", HttpReply::Dropped(), true, 3, false},
      {"provider: reset", HttpReply::ResetConnection(), true, 3, false},
      {"provider: answer cut short after its reader had part of it",
       HttpReply::Truncated(R"({"fields":[)"), true, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirstThenOk route{c.first};
    ScriptedAppServer server(std::ref(route));
    core::Component owner(nullptr);
    auto& connection = owner.Add<remote::Connection>();
    server.Configure(connection);
    bool failed = false;
    try {
      if (c.provider) ReadProvider(connection);
      else connection.CallMethod(L"Generic", "{}");
    } catch (const core::ERemoteError& e) {
      failed = true;
      EXPECT_THAT(e.Message(), StartsWith(L"No se pudo comunicar con el servidor de aplicaciones " +
                                          server.Http().Address() +
                                          L": se interrumpió la conexión con el servidor ("));
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(route.seen, c.requests);
  }
}

TEST(ConnectionRetry, LastingFailuresAndAClosedWindowAreNotTriedAgain) {
  struct Case {
    const char* what;
    HttpReply reply;
    int retryWindowMs;
    std::wstring message;  // its start
  } cases[] = {
      {"500", HttpReply::Error(500, "Falla del servidor"), 10000, L"Falla del servidor"},
      {"400", HttpReply::Error(400, "Solicitud mal formada"), 10000, L"Solicitud mal formada"},
      {"cut short, with a retry window of 0", HttpReply::Truncated(R"({"result":)"), 0,
       L"No se pudo comunicar con el servidor de aplicaciones "},
      {"503, with a retry window of 0", HttpReply::Busy(503, 1), 0, L"Ocupado; intente de nuevo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedAppServer server([&](const HttpRequest&) { return c.reply; });
    core::Component owner(nullptr);
    auto& connection = owner.Add<remote::Connection>();
    server.Configure(connection);
    connection.SetTimeouts({2000, 2000, c.retryWindowMs});
    EXPECT_THAT(FailureOf(connection), StartsWith(c.message));
    EXPECT_EQ(MethodRequests(server), 1);
  }
}

// A server that never answers: each try waits the receive time-out, and once
// the window is spent the last one's failure is raised.
TEST(ConnectionRetry, AStallLongerThanTheTimeOutFailsAfterTheRetries) {
  ScriptedAppServer server([](const HttpRequest&) { return HttpReply::Silent(); });
  core::Component owner(nullptr);
  auto& connection = owner.Add<remote::Connection>();
  server.Configure(connection);
  connection.SetTimeouts({2000, 500, 1000});
  EXPECT_THAT(FailureOf(connection),
              StartsWith(L"No se pudo comunicar con el servidor de aplicaciones " +
                         server.Http().Address() + L": se agotó el tiempo de espera ("));
  EXPECT_GE(MethodRequests(server), 2);
}

// The environment as the host's connection reads it, restored afterwards.
class MachineSettings : public ::testing::Test {
protected:
  void TearDown() override {
    SetEnvironmentVariableW(L"DAREVURA_ESPERA_SERVIDOR", nullptr);
    SetEnvironmentVariableW(L"DAREVURA_REINTENTOS_SERVIDOR", nullptr);
  }
  static void Set(const wchar_t* name, const wchar_t* value) {
    SetEnvironmentVariableW(name, value);
  }
};

TEST_F(MachineSettings, TheHostsConnectionTakesItsTimeOutsFromTheEnvironment) {
  struct Case {
    const wchar_t *wait, *retry;  // null: unset
    int receiveMs, retryWindowMs;
  } cases[] = {
      {nullptr, nullptr, 60000, 10000}, {L"5", L"3", 5000, 3000},
      {L" 120 ", L"0", 120000, 0},      {L"3600", L"3600", 3600000, 3600000},
      {L"0", L"3601", 60000, 10000},    {L"abc", L"-1", 60000, 10000},
      {L"1.5", L"", 60000, 10000},      {L"99999999999", L"2s", 60000, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::ToUtf8(std::wstring(c.wait ? c.wait : L"(unset)") + L" / " +
                              (c.retry ? c.retry : L"(unset)")));
    Set(L"DAREVURA_ESPERA_SERVIDOR", c.wait);
    Set(L"DAREVURA_REINTENTOS_SERVIDOR", c.retry);
    core::Component owner(nullptr);
    auto& connection = owner.Add<SDCOMConnection>();
    remote::Timeouts t = connection.SessionTimeouts();
    EXPECT_EQ(t.receiveMs, c.receiveMs);
    EXPECT_EQ(t.retryWindowMs, c.retryWindowMs);
    EXPECT_EQ(t.connectMs, 15000);
  }
}

// Read when the session is made: set after the connection exists, before its
// first request, a retry window of 0 gives a single try.
TEST_F(MachineSettings, AreReadWhenTheSessionIsMade) {
  ScriptedAppServer server(
      [](const HttpRequest&) { return HttpReply::Truncated(R"({"result":)"); });
  core::Component owner(nullptr);
  auto& connection = owner.Add<SDCOMConnection>();
  server.Configure(connection);
  Set(L"DAREVURA_REINTENTOS_SERVIDOR", L"0");
  EXPECT_THAT(FailureOf(connection),
              StartsWith(L"No se pudo comunicar con el servidor de aplicaciones "));
  EXPECT_EQ(MethodRequests(server), 1);
}

}  // namespace
