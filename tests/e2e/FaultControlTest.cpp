// The fault fixture's controller driven from Windows as the fault tests
// drive it: each fault answered once it is in place, the server's port kept
// across restarts, a refusal answered with its reason.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "E2eServer.h"
#include "FaultControl.h"
#include "core/Text.h"

namespace {

// Whether something accepts a connection on the fixture's server port.
bool Listening() {
  const std::wstring port = core::Trim(e2e::Server::Get().ReadText(L"port"));
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(std::stoi(port)));
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  closesocket(s);
  WSACleanup();
  return ok;
}

// Listening again within a bound (a guard, not a timing).
bool ListeningSoon() {
  // The sleep sits in the loop's step, so the first try is immediate; 200 tries with 100 ms
  // between them give about 20 seconds, plus the time the connects take.
  for (int i = 0; i < 200; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100)))
    if (Listening()) return true;
  return false;
}

class FaultControlTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(server_.Available()) << core::ToUtf8(server_.Why()); }
  // Leaves a running server for the next test even when this one stopped midway. The answers are
  // dropped, because start is refused when the server already runs.
  void TearDown() override {
    faults_.Fault(L"thaw");
    faults_.Fault(L"start");
  }
  std::string Fault(const std::wstring& verb) { return core::ToUtf8(faults_.Fault(verb)); }

  // Must stay declared before faults_, whose initialiser asks it for the folder.
  e2e::Server& server_ = e2e::Server::Get();
  e2e::FaultControl faults_{server_.Folder()};
};

TEST_F(FaultControlTest, TheServerGoesAndComesBackOnItsPort) {
  const std::wstring port = server_.ReadText(L"port");
  ASSERT_TRUE(Listening());
  EXPECT_EQ(Fault(L"kill"), "");
  EXPECT_FALSE(Listening());
  EXPECT_NE(Fault(L"kill").find("not running"), std::string::npos) << "nothing left to kill";
  EXPECT_EQ(Fault(L"start"), "");
  // No wait here: the answer to start comes once the port accepts connections.
  EXPECT_TRUE(Listening());
  EXPECT_NE(Fault(L"start").find("running already"), std::string::npos);
  EXPECT_EQ(Fault(L"restart"), "");
  EXPECT_TRUE(Listening());
  EXPECT_EQ(Fault(L"restart-after 1"), "");
  // This answer may come before the delayed restart is over, hence the bounded wait instead of a
  // single try.
  EXPECT_TRUE(ListeningSoon());
  EXPECT_EQ(server_.ReadText(L"port"), port);
}

TEST_F(FaultControlTest, EveryOtherFaultIsAnswered) {
  // thaw follows freeze so that the server is running normally again for the faults after it.
  for (const wchar_t* verb : {L"freeze", L"thaw", L"pg-restart", L"pg-terminate"})
    EXPECT_EQ(Fault(verb), "") << core::ToUtf8(verb);
  EXPECT_TRUE(Listening());
  const std::wstring target = core::Trim(server_.ReadText(L"target.status"));
  for (const wchar_t* verb : {L"fill-target", L"free-target"}) {
    std::string answer = Fault(verb);
    // When the target is not mounted, its status text is the reason, and both refusals must quote
    // it.
    if (target == L"mounted") {
      EXPECT_EQ(answer, "") << core::ToUtf8(verb);
    } else {
      EXPECT_NE(answer.find(core::ToUtf8(target)), std::string::npos) << answer;
    }
  }
}

TEST_F(FaultControlTest, AnUnknownFaultIsRefusedWithItsReason) {
  EXPECT_NE(Fault(L"flood").find("unknown fault: flood"), std::string::npos);
  // The argument must be a number: 1 is taken above, soon is refused.
  EXPECT_NE(Fault(L"restart-after soon").find("whole seconds"), std::string::npos);
}

}  // namespace
