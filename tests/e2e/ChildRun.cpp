/*
 * Starts the running executable again with a gtest filter for one case, and pumps the calling
 * thread's messages until that process ends or 180 seconds pass. The second process can read what
 * was appended to its command line through Argument.
 */
#include "ChildRun.h"

#include <shellapi.h>

#include <chrono>

#include "testsupport/Windows.h"

namespace e2e {

std::wstring Argument(const std::wstring& name) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring value;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    // The equals sign is part of the match, so "port" does not match "--portfile=x" style names;
    // if a name is repeated, the last value wins.
    if (a.rfind(name + L"=", 0) == 0) value = a.substr(name.size() + 1);
  }
  LocalFree(argv);
  return value;
}

std::wstring RunThisProgram(const std::wstring& testCase, const std::wstring& args, DWORD& code) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + testCase +
                      L" --gtest_also_run_disabled_tests " + args;
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return L"CreateProcessW failed: " + std::to_wstring(GetLastError());
  CloseHandle(pi.hThread);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  std::wstring why = L"the helper process did not end within 180 s";
  while (std::chrono::steady_clock::now() < until) {
    // Wakes when the process ends, when a message arrives, or after 100 ms, so the time limit is
    // checked even on an idle thread.
    DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) {
      GetExitCodeProcess(pi.hProcess, &code);
      why.clear();
      break;
    }
    testsupport::PumpMessages();
  }
  if (!why.empty()) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  return why;
}

}  // namespace e2e
