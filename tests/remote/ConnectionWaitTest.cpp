// How a method call waits: the calling thread dispatches its window messages
// meanwhile, asks whether to stop and abandons the call when told to (also
// through IDispatch), refuses a second call started from a message, and
// survives its connection being freed by one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ScriptedAppServer.h"
#include "VariantHelpers.h"
#include "core/Exception.h"
#include "remote/Connection.h"
#include "remote/DispatchCall.h"

using remote::UniqueVariant;

namespace {

// A window of the test's thread that runs `onMessage` for each WM_APP it gets.
class MessageWindow {
public:
  MessageWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);  // fails harmlessly when a window before registered it
    hwnd_ = CreateWindowExW(0, kClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                            wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~MessageWindow() { DestroyWindow(hwnd_); }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  void Post() { PostMessageW(hwnd_, WM_APP, 0, 0); }
  int received = 0;
  std::function<void()> onMessage;

private:
  static constexpr const wchar_t* kClass = L"RemoteWaitTestWindow";
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message != WM_APP || !self) return DefWindowProcW(hwnd, message, w, l);
    ++self->received;
    if (self->onMessage) self->onMessage();
    return 0;
  }
  HWND hwnd_ = nullptr;
};

// A server whose methods never answer while `stall` holds.
class WaitTest : public ::testing::Test {
protected:
  void SetUp() override { server.Configure(connection); }
  int MethodRequests() {
    int n = 0;
    for (const HttpRequest& r : server.Http().Requests())
      if (r.path.find("/methods/") != std::string::npos) ++n;
    return n;
  }
  // The cancel question posts one message to the window the first time it is
  // asked, that is while the call waits, and then answers `stop`.
  void CancelWhen(std::function<bool()> stop) {
    connection.SetCancel([this, stop] {
      if (!posted) {
        posted = true;
        window.Post();
      }
      return stop();
    });
  }

  bool stall = true;
  bool posted = false;
  ScriptedAppServer server{[this](const HttpRequest&) {
    return stall ? HttpReply::Silent() : HttpReply::Json(R"({"result":"hecho","args":[1]})");
  }};
  core::Component owner{nullptr};
  remote::Connection& connection = owner.Add<remote::Connection>();
  MessageWindow window;
};

TEST_F(WaitTest, ACancelledCallIsAbandonedThroughIDispatchAndTheConnectionGoesOn) {
  CancelWhen([this] { return window.received > 0; });
  auto object = connection.AppServer();
  UniqueVariant arg = I4(1);
  try {
    remote::CallByName(*object, L"Generic", {&arg.Get()});
    ADD_FAILURE() << "the stalled call returned";
  } catch (const core::ECallAbandoned& e) {
    EXPECT_EQ(e.Message(), L"Se abandonó la llamada al servidor");
  }
  EXPECT_EQ(window.received, 1) << "the message posted during the wait was dispatched";
  EXPECT_EQ(MethodRequests(), 1) << "abandoned, not tried again";

  stall = false;
  connection.SetCancel(nullptr);
  UniqueVariant result;
  EXPECT_NO_THROW(result = remote::CallByName(*object, L"Generic", {&arg.Get()}));
  EXPECT_EQ(Describe(result.Get()), L"VT 8 'hecho'");
}

TEST_F(WaitTest, ACallStartedFromAMessageWhileAnotherWaitsIsRefusedAtOnce) {
  std::wstring nested;
  window.onMessage = [&] {
    try {
      connection.CallMethod(L"Otro", "{}");
      nested = L"(no error)";
    } catch (const core::Exception& e) {
      nested = e.Message();
    }
  };
  CancelWhen([&] { return !nested.empty(); });
  EXPECT_THROW(connection.CallMethod(L"Generic", "{}"), core::ECallAbandoned);
  EXPECT_EQ(nested, L"Hay otra llamada al servidor en curso");
  EXPECT_EQ(MethodRequests(), 1) << "nothing of the refused call went on the wire";
}

TEST_F(WaitTest, AQuitMetWhileWaitingIsPostedAgainAfterTheCall) {
  int asked = 0;
  connection.SetCancel([&] {
    if (++asked == 1) PostQuitMessage(3);
    return asked > 3;
  });
  EXPECT_THROW(connection.CallMethod(L"Generic", "{}"), core::ECallAbandoned);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

// A message handled during the wait may free the connection (a module that
// is unloaded meanwhile): the call is abandoned, and nothing is left using
// what went.
TEST_F(WaitTest, AConnectionFreedByAMessageDuringTheWaitAbandonsItsCall) {
  window.onMessage = [&] { owner.Free(connection); };
  CancelWhen([] { return false; });
  auto object = connection.AppServer();
  UniqueVariant arg = I4(1);
  EXPECT_THROW(remote::CallByName(*object, L"Generic", {&arg.Get()}), core::ECallAbandoned);
  EXPECT_EQ(window.received, 1);
  try {
    remote::CallByName(*object, L"Generic", {&arg.Get()});
    ADD_FAILURE() << "a call on a freed connection";
  } catch (const core::EOleError& e) {
    EXPECT_EQ(e.Message(), L"La conexión con el servidor de aplicaciones ya no existe");
  }
}

}  // namespace
