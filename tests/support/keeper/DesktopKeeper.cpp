// Holds Wine's desktop open for as long as it runs.
//
// Wine starts its desktop process (explorer.exe /desktop) for the first
// program that needs a window, as a child of that program, and ends it a
// little after the last such program has gone. A test program that starts it
// therefore hands it its output, and the test runner, which waits for the
// end of that output, waits until the desktop ends: as long as other tests
// keep windows open. Started first, with no output, this keeps the one
// desktop of a test run alive for all of it; it ends with the wineserver.
//
//   desktopKeeper.exe [READY_FILE]   READY_FILE is made once the desktop is held
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = L"DesktopKeeper";
  if (!RegisterClassW(&cls)) return 1;
  // A message-only window: never shown, never among the top-level windows
  // that tests look for, yet its making waits for the desktop and puts this
  // process on it.
  if (!CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                       nullptr))
    return 1;
  std::wstring ready = commandLine;
  if (ready.size() >= 2 && ready.front() == L'"' && ready.back() == L'"')
    ready = ready.substr(1, ready.size() - 2);
  if (!ready.empty()) std::ofstream(std::filesystem::path(ready)).put('\n');
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
