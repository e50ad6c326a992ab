// "Procesar Integración" over the rows of one range of dates, with the
// generation form shown as the user has it: the time from the click until
// the import file is handed to Notepad, and the lines it holds.
// With the process's CPU time per row, and the main thread's share of it
// (the walk, the windows, the lines; the rest is the exchanges' threads).
// Usage: run_bench HOST:PORT USER FROM TO [run-only] (password in DARE_PASSWORD)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchForm.h"
#include "DArEvura.h"
#include "DGnGpiob.h"
#include "GenericCall.h"
#include "UGnGpiob.h"
#include "core/DateTime.h"
#include "core/DisabledControls.h"
#include "core/Text.h"
#include "gui/Application.h"
#include "hostforms/Ugnproce.h"
#include "testsupport/MessageBoxWatcher.h"

namespace {

long CountLines(const std::wstring& file) {
  std::ifstream in(file.c_str(), std::ios::binary);
  long lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// The same "CopyFilesOnTargetPath" calls through the server object, with no
// window to follow them: the part of a row's time that is the call.
double CallsOnly(TFrmGnGpiob& form) {
  form.BitBtnAcepta.Click();
  SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
  auto server = form.DCOMCnction.AppServerObject();
  const std::wstring base = module::CallGeneric(*server, {L"VeriFyPathOnDataBase", 1}).Text(2);
  const std::wstring folder = base + L"\\Integracion";
  module::CallGeneric(*server, {L"CleanFilesOnTargetPath", folder});
  core::DisabledControls walk(ds);  // as the run holds the grid
  const auto start = std::chrono::steady_clock::now();
  int rows = 0;
  for (ds.First(); !ds.Eof(); ds.Next(), ++rows) {
    auto text = [&](const wchar_t* field) { return core::Trim(ds.FieldByName(field).AsString()); };
    module::CallGeneric(*server, {L"CopyFilesOnTargetPath", folder,
                                  base + L"\\" + text(L"NODE") + L"\\" + text(L"CHILD"),
                                  folder + L"\\" + text(L"RUTA DE ARCHIVO")});
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return rows ? ms / rows : 0.0;
}

double Ms(const FILETIME& t) {
  return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 10000.0;
}

// CPU time so far, user and kernel: the process's and the calling thread's.
struct CpuTimes {
  double process = 0, thread = 0;
  static CpuTimes Now() {
    FILETIME created, exited, kernel, user;
    CpuTimes t;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
      t.process = Ms(kernel) + Ms(user);
    if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
      t.thread = Ms(kernel) + Ms(user);
    return t;
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  TFrmGnGpiob* signedOn = bench::SignedOnForm(argc, argv, "run_bench");
  if (!signedOn) return 2;
  TFrmGnGpiob& form = *signedOn;
  bench::PutRange(form, argv);
  form.BitBtnAcepta.Click();
  gui::GetApplication().ProcessMessages();
  const int rows = DtmGnGpiob->SClntDtStInfoBase.RecordCount();

  std::chrono::steady_clock::time_point opened;
  std::wstring file;
  form.AbrirArchivo = [&](HWND, const std::wstring& name) {
    opened = std::chrono::steady_clock::now();
    file = name;
  };
  testsupport::MessageBoxWatcher boxes;  // a failing copy's box would hold the run
  const CpuTimes cpuBefore = CpuTimes::Now();
  const auto start = std::chrono::steady_clock::now();
  form.SpdBttnProcesar.Click();
  const double seconds = std::chrono::duration<double>(opened - start).count();
  const CpuTimes cpuAfter = CpuTimes::Now();
  const double perRow = rows ? 1.0 / rows : 0.0;
  std::printf(
      "rows %d lines %ld boxes %zu seconds %.3f ms_per_row %.3f cpu_ms_per_row %.3f"
      " main_thread_cpu_ms_per_row %.3f\n",
      rows, CountLines(file), boxes.Count(), seconds, seconds * 1000 * perRow,
      (cpuAfter.process - cpuBefore.process) * perRow,
      (cpuAfter.thread - cpuBefore.thread) * perRow);
  if (argc > 5 && std::wstring(argv[5]) == L"run-only") {
    module::Unload();
    return file.empty() ? 1 : 0;
  }
  std::printf("calls only: ms_per_row %.3f\n", CallsOnly(form));
  module::Unload();
  return file.empty() ? 1 : 0;
}
