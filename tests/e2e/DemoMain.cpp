// The demonstration: the reference host with the module, driven as a user
// would drive it. Both dates are picked in the date buttons' calendars,
// "&Generar Data" is pressed, and once the rows are shown the whole window
// is saved as a screenshot and the host closes.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "HostApp.h"
#include "HostOptions.h"
#include "gui/Text.h"
#include "hostcomponents/TTvFecha.h"
#include "testsupport/Pixels.h"
#include "testsupport/Windows.h"

namespace {

// Waits a bounded time for a condition that the GUI thread brings about.
template <class F>
bool WaitFor(F&& ready, int tenthsOfSeconds = 600) {
  for (int i = 0; i < tenthsOfSeconds; ++i) {
    if (ready()) return true;
    Sleep(100);
  }
  return false;
}

SYSTEMTIME ParseDate(const std::wstring& text) {
  SYSTEMTIME st{};
  int y = 0, m = 0, d = 0;
  swscanf(text.c_str(), L"%d-%d-%d", &y, &m, &d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  return st;
}

bool PickDate(HWND frame, const wchar_t* button, const std::wstring& date) {
  HWND b = testsupport::FindByName(frame, button);
  if (!b) return false;
  PostMessageW(b, BM_CLICK, 0, 0);
  HWND calendar = nullptr;
  if (!WaitFor([&] { return (calendar = testsupport::FindTopWindow(kCalendarCaption)) != nullptr; }))
    return false;
  SYSTEMTIME st = ParseDate(date);
  SendMessageW(FindWindowExW(calendar, nullptr, MONTHCAL_CLASSW, nullptr), MCM_SETCURSEL, 0,
               reinterpret_cast<LPARAM>(&st));
  SendMessageW(calendar, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return WaitFor([&] { return !IsWindow(calendar); });
}

void Drive(HWND frame, const host::HostOptions& o) {
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "demo: %s\n", what);
    PostMessageW(frame, WM_CLOSE, 0, 0);
  };
  if (!WaitFor([&] { return testsupport::FindByName(frame, L"TvFchInic") != nullptr; }))
    return fail("the module's form did not appear");
  if (!PickDate(frame, L"TvFchInic", o.demoFrom)) return fail("could not pick the start date");
  if (!PickDate(frame, L"TvFchFecFina", o.demoTo)) return fail("could not pick the end date");
  PostMessageW(testsupport::FindByName(frame, L"BitBtnAcepta"), BM_CLICK, 0, 0);
  HWND grid = testsupport::FindByName(frame, L"DBGrid1");
  HWND list = grid ? FindWindowExW(grid, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
  if (!list) list = grid;
  bool rows = WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; });
  Sleep(700);  // let the grid paint its rows
  testsupport::SaveScreenshot(frame, o.demoShot);
  std::printf("demo: %ld rows shown\n", static_cast<long>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)));
  std::fflush(stdout);
  if (!rows) return fail("no rows came back");
  PostMessageW(frame, WM_CLOSE, 0, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int exitCode = 0;
  std::optional<host::HostOptions> options = host::ParseOptions(argc, argv, exitCode, true);
  if (!options) return exitCode;
  std::thread driver;
  int rc = host::RunHost(*options, [&](HWND frame) {
    driver = std::thread([frame, o = *options] { Drive(frame, o); });
  });
  if (driver.joinable()) driver.join();
  return rc;
}
