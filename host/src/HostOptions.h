#pragma once
// What the reference host is told on its command line. The password never
// comes from there: it is read from an environment variable or asked for.
#include <optional>
#include <string>

namespace host {

struct HostOptions {
  std::wstring module = L"DArEvura.pmxl";
  std::wstring protocol = L"HTTP";
  std::wstring alias;
  std::wstring server;
  std::wstring user;
  std::wstring company;
  std::wstring hostParams;
  std::wstring versionDate = L"20.0.2.1;2026-12-22";
  std::wstring passwordVariable = L"DARE_PASSWORD";
  bool wideEntry = false;     // VelLoadDllW instead of the register-convention entry
  bool printGlobals = false;  // print the globals after the load and exit
  int exitAfterMs = 0;        // close by itself after this long (demos)
  // The window's outer size; 0: the size that shows the module's window whole.
  int width = 0, height = 0;
  // Demonstration run (the demo program only): dates to pick, as
  // year-month-day, the folder for the screenshots and the temporary folder
  // the import file goes to.
  std::wstring demoFrom, demoTo, demoShots, demoTemp;
};

// Parses the command line; prints help or an error and returns nothing when
// the host should stop.
std::optional<HostOptions> ParseOptions(int argc, wchar_t** argv, int& exitCode, bool demo = false);

// The password: from the environment variable, else asked on the console
// without echo.
std::wstring ReadPassword(const HostOptions& options);

}  // namespace host
