// The report's result line for every way a run ends, and its entry for a
// copy that a stop abandoned: the runs that lead there are driven end to
// end elsewhere; these are the ones a real server cannot yet be made to give.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RunReport.h"
#include "core/Text.h"

namespace {

using module::RunReport;
using End = RunReport::End;
using Copy = RunReport::Copy;

// Takes the first line that starts with the key, a colon and a space: "Resultado: completo" gives
// "completo". Without one it returns a marker, so a missing line differs from an empty value.
std::wstring Value(const RunReport& r, const std::wstring& key) {
  for (const std::wstring& line : r.Lines())
    if (line.rfind(key + L": ", 0) == 0) return line.substr(key.size() + 2);
  return L"<no " + key + L">";
}

// Each good row is a copy followed by its line, and the calls carry no row number.
void Rows(RunReport& r, int lines) {
  for (int i = 0; i < lines; ++i) {
    r.CopyDone();
    r.LineWritten();
  }
}

// Only the row and the state of its copy vary from case to case; the other texts are fixed.
void Failed(RunReport& r, int row, Copy copy) {
  r.RowFailed(row, L"Ana Gil", L"D:\\o", L"D:\\Integracion\\d", L"línea", L"motivo", copy);
}

struct Case {
  const char* name;
  std::function<void(RunReport&)> run;  // over 4 rows
  std::wstring result;
};

TEST(RunReport, ResultSaysHowTheRunEndedWithItsCounts) {
  const Case cases[] = {
      {"Complete", [](RunReport& r) { Rows(r, 4); }, L"completo"},
      {"CopyFailed",
       [](RunReport& r) {
         // No Ended call follows, so the result rests on the counts alone: here 3 lines and 1
         // failed copy over 4 rows.
         Rows(r, 3);
         Failed(r, 2, Copy::NotMade);
       },
       L"incompleto (3 de 4 filas con línea, 1 copia fallida)"},
      {"StoppedBetweenRows",
       [](RunReport& r) {
         Rows(r, 2);
         // Without the last argument a stop by the user reads "antes de la fila 3"; the next case
         // passes true and reads "en la fila 2".
         r.Ended(End::ByUser, 3);
       },
       L"detenido por el usuario antes de la fila 3 de 4 (2 de 4 filas con línea)"},
      {"CancelledAtADocumentBox",
       [](RunReport& r) {
         Rows(r, 1);
         Failed(r, 2, Copy::NotMade);
         r.Ended(End::ByUser, 2, {}, true);
       },
       L"detenido por el usuario en la fila 2 de 4 (1 de 4 filas con línea, 1 copia fallida)"},
      {"AbandonedByTheUser",
       [](RunReport& r) {
         Rows(r, 2);
         Failed(r, 3, Copy::Abandoned);
         r.Ended(End::ByUser, 3, {}, true);
       },
       L"detenido por el usuario en la fila 3 de 4 (2 de 4 filas con línea, 1 copia abandonada)"},
      {"AbandonedByAnUnload",
       [](RunReport& r) {
         Failed(r, 1, Copy::Abandoned);
         r.Ended(End::ByUnload, 1, {}, true);
       },
       L"detenido al cerrarse el programa, en la fila 1 de 4 (0 de 4 filas con línea, 1 copia "
       L"abandonada)"},
      {"LastingFailure",
       [](RunReport& r) {
         Rows(r, 2);
         Failed(r, 3, Copy::NotMade);
         r.Ended(End::ByLastingFailure, 3, L"sin servidor");
       },
       L"detenido por una falla que no se resolvió en la fila 3 de 4 (2 de 4 filas con línea, 1 "
       L"copia fallida): sin servidor"},
      {"WriteError",
       [](RunReport& r) {
         Rows(r, 1);
         // Row 2's copy is made but its line is not, so it counts as a copy without its line and
         // not as a failed one.
         r.CopyDone();
         Failed(r, 2, Copy::Made);
         r.Ended(End::ByWriteError, 2, L"disco lleno");
       },
       L"detenido por un error de escritura en la fila 2 de 4 (1 de 4 filas con línea, 1 copia "
       L"sin su línea): disco lleno"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunReport report({}, 4);
    c.run(report);
    EXPECT_EQ(Value(report, L"Resultado"), c.result);
    EXPECT_EQ(report.WorthShowing(), c.result != L"completo");
    // The status panel names how it ended, without the counts it shows anyway.
    const std::wstring status = report.StatusLine();
    // Cutting at the first " (" drops the counts and also a reason after them: the WriteError case
    // leaves "; detenido por un error de escritura en la fila 2 de 4", without "disco lleno".
    const std::wstring how =
        c.result == L"completo" ? L"" : L"; " + c.result.substr(0, c.result.find(L" ("));
    // A complete run adds no ending, so its status may hold no semicolon at all.
    if (how.empty()) EXPECT_EQ(status.find(L';'), std::wstring::npos) << core::ToUtf8(status);
    else EXPECT_EQ(status.substr(status.size() - how.size()), how) << core::ToUtf8(status);
  }
}

TEST(RunReport, AnAbandonedCopyIsNamedAsOneThatMayHaveLanded) {
  RunReport report({}, 2);
  Rows(report, 1);
  Failed(report, 2, Copy::Abandoned);
  report.Ended(End::ByUser, 2, {}, true);
  const std::vector<std::wstring> lines = report.Lines();
  // An abandoned copy has a count of its own and leaves the failed ones at 0.
  EXPECT_EQ(Value(report, L"Copias fallidas"), L"0");
  EXPECT_EQ(Value(report, L"Copias abandonadas"), L"1");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      L"Fila 2 de 2: Ana Gil (copia abandonada al detenerse la integración: puede "
                      L"estar en la carpeta Integracion sin línea en el archivo)"),
            lines.end());
  // A run with none says nothing of abandoned copies.
  RunReport plain({}, 1);
  Rows(plain, 1);
  // The marker from Value shows that the whole line is absent, not present with a 0.
  EXPECT_EQ(Value(plain, L"Copias abandonadas"), L"<no Copias abandonadas>");
}

}  // namespace
