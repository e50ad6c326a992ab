// "&Generar Data" for a large answer: the time from the click until the grid
// shows the rows, and the process's peak working set.
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "DArEvura.h"
#include "DGnGpiob.h"
#include "UGnGpiob.h"
#include "gui/Application.h"
#include "gui/DateTime.h"
#include "gui/Text.h"
#include "hostforms/Ugnproce.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: generation_bench HOST:PORT USER (password in DARE_PASSWORD)\n");
    return 2;
  }
  const char* password = std::getenv("DARE_PASSWORD");
  gStProtocolo = L"HTTP";
  gStParSrv = argv[1];
  gStParUsu = argv[2];
  gStParPas = password ? gui::FromUtf8(password) : L"";
  gStCodiEmpr = L"1";
  module::CrearFormas();
  TFrmGnGpiob& form = *FrmGnGpiob;
  form.Show();
  gui::GetApplication().ProcessMessages();
  form.EdtFecInic.SetText(gui::DateToStr(gui::EncodeDate(2024, 1, 1)));
  form.EdtFecFina.SetText(gui::DateToStr(gui::EncodeDate(2024, 12, 31)));
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    form.BitBtnAcepta.Click();
    gui::GetApplication().ProcessMessages();
    RedrawWindow(form.DBGrid1.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    PROCESS_MEMORY_COUNTERS pmc{sizeof pmc};
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    std::printf("generar data: %d rows shown in %.0f ms; peak working set %.1f MiB\n",
                form.DBGrid1.RowCount(), ms, pmc.PeakWorkingSetSize / 1048576.0);
    form.FirstSwitchedControl().SetEnabled(true);
  }
  module::Unload();
  return 0;
}
