// The demonstration: the reference host with the module, at its default
// size, driven as a user would drive it through the whole job. First a range
// without documents is generated, and the form says so; then both dates of
// the real range are picked in the date buttons' calendars, "&Generar Data"
// is pressed again, and once the rows are shown "Procesar Integración" runs
// the integration: the progress window follows the rows and the import file
// opens in Notepad. Five screenshots are written on the way (the end date's
// calendar, the form after the empty range, the form with its rows, the
// progress window during the run, Notepad with the file), then Notepad and
// the host close.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "HostApp.h"
#include "HostOptions.h"
#include "core/Text.h"
#include "hostcomponents/TTvFecha.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/Pixels.h"
#include "testsupport/Threads.h"
#include "testsupport/Windows.h"

namespace {

constexpr wchar_t kProgressCaption[] = L"Información del Proceso";
// A range the sample data has no documents in.
constexpr wchar_t kEmptyFrom[] = L"2030-01-01";
constexpr wchar_t kEmptyTo[] = L"2030-01-31";

// Waits a bounded time for a condition that the GUI thread brings about.
template <class F>
bool WaitFor(F&& ready, int steps = 600, int stepMs = 100) {
  for (int i = 0; i < steps; ++i) {
    if (ready()) return true;
    Sleep(stepMs);
  }
  return false;
}

void Say(const std::string& text) {
  std::printf("demo: %s\n", text.c_str());
  std::fflush(stdout);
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

// Picks a date in a date button's calendar; with a screenshot's file, takes
// the calendar as it opened first.
bool PickDate(HWND frame, const wchar_t* button, const std::wstring& date,
              const std::wstring& shot = L"") {
  HWND b = testsupport::FindByName(frame, button);
  if (!b) return false;
  PostMessageW(b, BM_CLICK, 0, 0);
  HWND calendar = nullptr;
  if (!WaitFor(
          [&] { return (calendar = testsupport::FindTopWindow(kCalendarCaption)) != nullptr; }))
    return false;
  if (!shot.empty()) {
    Sleep(500);  // let the calendar paint its month
    testsupport::SaveScreenArea(calendar, shot);
  }
  SYSTEMTIME st = ParseDate(date);
  SendMessageW(FindWindowExW(calendar, nullptr, MONTHCAL_CLASSW, nullptr), MCM_SETCURSEL, 0,
               reinterpret_cast<LPARAM>(&st));
  SendMessageW(calendar, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return WaitFor([&] { return !IsWindow(calendar); });
}

std::wstring Shot(const host::HostOptions& o, const wchar_t* name) {
  return o.demoShots + L"\\" + name + L".bmp";
}

long RowsShown(HWND frame) {
  HWND grid = testsupport::FindByName(frame, L"DBGrid1");
  HWND list = grid ? FindWindowExW(grid, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
  return static_cast<long>(SendMessageW(list ? list : grid, LVM_GETITEMCOUNT, 0, 0));
}

// "n de m" of the progress window's counter, or 0 and 0.
std::pair<int, int> Counter(HWND progress) {
  int n = 0, m = 0;
  std::wstring text = testsupport::TextOf(testsupport::FindByName(progress, L"LItemActual"));
  swscanf(text.c_str(), L"%d de %d", &n, &m);
  return {n, m};
}

// The progress window once the bar has moved a good way, so that its
// screenshot shows the run under way; a short run is taken as it is.
void ShootProgress(const host::HostOptions& o) {
  HWND progress = nullptr;
  if (!WaitFor(
          [&] {
            progress = testsupport::FindTopWindow(kProgressCaption);
            return progress && IsWindowVisible(progress);
          },
          60000, 5)) {
    Say("the progress window did not appear");
    return;
  }
  WaitFor(
      [&] {
        auto [n, m] = Counter(progress);
        return m > 0 && n * 3 >= m;
      },
      400, 5);
  if (!IsWindowVisible(progress)) return Say("the run ended before the progress window was taken");
  testsupport::SaveScreenArea(progress, Shot(o, L"progress"));
  auto [n, m] = Counter(progress);
  Say("progress window taken at row " + std::to_string(n) + " of " + std::to_string(m));
}

bool ShootNotepad(const host::HostOptions& o) {
  HWND notepad = nullptr;
  if (!WaitFor([&] { return (notepad = FindWindowW(L"Notepad", nullptr)) != nullptr; }, 6000))
    return false;
  HWND edit = FindWindowExW(notepad, nullptr, L"Edit", nullptr);
  WaitFor([&] { return SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0) > 0; }, 100);
  SetForegroundWindow(notepad);
  Sleep(700);  // let Notepad paint its text
  testsupport::SaveScreenArea(notepad, Shot(o, L"notepad"));
  Say("Notepad taken: " + core::ToUtf8(testsupport::TextOf(notepad)));
  PostMessageW(notepad, WM_CLOSE, 0, 0);
  return true;
}

void Drive(HWND frame, const host::HostOptions& o) {
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "demo: %s\n", what);
    PostMessageW(frame, WM_CLOSE, 0, 0);
  };
  if (!WaitFor([&] { return testsupport::FindByName(frame, L"TvFchInic") != nullptr; }))
    return fail("the module's form did not appear");
  // A range without documents first: the form says so, and other dates can
  // be generated at once.
  if (!PickDate(frame, L"TvFchInic", kEmptyFrom)) return fail("could not pick the start date");
  if (!PickDate(frame, L"TvFchFecFina", kEmptyTo, Shot(o, L"calendar")))
    return fail("could not pick the end date");
  HWND generate = testsupport::FindByName(frame, L"BitBtnAcepta");
  PostMessageW(generate, BM_CLICK, 0, 0);
  HWND status = testsupport::FindByName(frame, L"LblEstado");
  if (!WaitFor([&] {
        return testsupport::TextOf(status).find(L"No hay documentos") != std::wstring::npos;
      }))
    return fail("the empty range was not reported");
  Sleep(700);  // let the form paint the status line
  testsupport::SaveScreenshot(frame, Shot(o, L"empty"));
  Say("empty range: " + core::ToUtf8(testsupport::TextOf(status)));

  if (!PickDate(frame, L"TvFchInic", o.demoFrom)) return fail("could not pick the start date");
  if (!PickDate(frame, L"TvFchFecFina", o.demoTo)) return fail("could not pick the end date");
  PostMessageW(generate, BM_CLICK, 0, 0);
  HWND run = testsupport::FindByName(frame, L"SpdBttnProcesar");
  bool rows = WaitFor([&] { return RowsShown(frame) > 0 && IsWindowEnabled(run); });
  Sleep(700);  // let the grid paint its rows
  testsupport::SaveScreenshot(frame, Shot(o, L"form"));
  Say(std::to_string(RowsShown(frame)) +
      " rows shown; status: " + core::ToUtf8(testsupport::TextOf(status)));
  if (!rows) return fail("no rows came back");

  testsupport::MessageBoxWatcher boxes(IDOK);  // the run's boxes, answered and reported
  PostMessageW(run, BM_CLICK, 0, 0);
  ShootProgress(o);
  bool notepad = ShootNotepad(o);
  for (const auto& box : boxes.Boxes())
    Say("box \"" + core::ToUtf8(box.caption) + "\": " + core::ToUtf8(box.text));
  if (!notepad) return fail("Notepad did not open the import file");
  PostMessageW(frame, WM_CLOSE, 0, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int exitCode = 0;
  std::optional<host::HostOptions> options = host::ParseOptions(argc, argv, exitCode, true);
  if (!options) return exitCode;
  // The import file goes to the demo's own temporary folder.
  if (!options->demoTemp.empty()) SetEnvironmentVariableW(L"TEMP", options->demoTemp.c_str());
  std::thread driver;
  int rc = host::RunHost(*options, [&](HWND frame) {
    driver = std::thread([frame, o = *options] { Drive(frame, o); });
  });
  if (driver.joinable()) testsupport::JoinThread(driver);
  return rc;
}
