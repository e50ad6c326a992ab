// "&Generar Data" for one range of dates: the time from the click until the
// grid shows the rows (median of three clicks), the process's working set
// after loading the module and its peak, and the size of the answer.
// Usage: generation_bench HOST:PORT USER FROM TO (password in DARE_PASSWORD)
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchForm.h"
#include "DArEvura.h"
#include "DGnGpiob.h"
#include "UGnGpiob.h"
#include "core/DateTime.h"
#include "core/Text.h"
#include "gui/Application.h"
#include "hostforms/Ugnproce.h"

namespace {

double MiB(SIZE_T bytes) { return bytes / 1048576.0; }

PROCESS_MEMORY_COUNTERS Memory() {
  PROCESS_MEMORY_COUNTERS pmc{sizeof pmc};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  TFrmGnGpiob* signedOn = bench::SignedOnForm(argc, argv, "generation_bench");
  if (!signedOn) return 2;
  TFrmGnGpiob& form = *signedOn;
  // Signs on before the clicks, so that none of them pays the sign-on.
  std::string request =
      "{\"params\":[{\"name\":\"P_COD_EMPR\",\"type\":\"smallint\",\"value\":1},"
      "{\"name\":\"P_FEC_INIC\",\"type\":\"string\",\"value\":\"" +
      core::ToUtf8(argv[3]) + "\"},{\"name\":\"P_FEC_FINA\",\"type\":\"string\",\"value\":\"" +
      core::ToUtf8(argv[4]) + "\"}]}";
  form.DCOMCnction.CallProvider(L"SPrvdrGnInfoEmpty", "{\"params\":[]}");
  const SIZE_T loaded = Memory().WorkingSetSize;
  bench::PutRange(form, argv);
  std::vector<double> times;
  int rows = 0;
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    form.BitBtnAcepta.Click();
    gui::GetApplication().ProcessMessages();
    RedrawWindow(form.DBGrid1.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    rows = form.DBGrid1.RowCount();  // "&Generar Data" stays usable for the next one
  }
  const SIZE_T peak = Memory().PeakWorkingSetSize;
  std::sort(times.begin(), times.end());
  DtmGnGpiob->SClntDtStInfoBase.Close();
  const std::size_t answer = form.DCOMCnction.CallProvider(L"SPrvdrInfoBase", request).size();
  std::printf("rows %d ms %.1f best %.1f answer_mb %.2f loaded_mib %.1f peak_mib %.1f\n", rows,
              times[1], times[0], answer / 1e6, MiB(loaded), MiB(peak));
  module::Unload();
  return 0;
}
