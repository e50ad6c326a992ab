// "Procesar Integración" end to end: the base path check and cleaning, one
// copy and one import-file line per row, the progress window, the account of
// the run beside the import file, and both handed to the user at the end,
// against the real application server. Things go wrong the way they do for a
// user: documents missing from the store, "Detener Proceso", a temporary
// folder that fills up or goes away, lines that will not read back.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "AnsiTextFile.h"
#include "CopyQuestions.h"
#include "DArEvura.h"
#include "DGnGpiob.h"
#include "E2eServer.h"
#include "RunFiles.h"
#include "RunReport.h"
#include "UGnGpiob.h"
#include "UINFOP50.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "core/Win32Check.h"
#include "gui/Application.h"
#include "hostforms/Ugnproce.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/ProgressRows.h"
#include "testsupport/Windows.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::wstring>>;

using e2e::ExpectedLine;
using e2e::FileLines;
using e2e::ReadBytes;

// The report's lines, and the value of its "Key: value" lines.
struct Report {
  explicit Report(const std::wstring& path) : exists(fs::exists(fs::path(path))) {
    for (const std::string& line : FileLines(ReadBytes(path)))
      lines.push_back(module::FromAnsi(line));
  }
  std::wstring Value(const std::wstring& key) const {
    for (const std::wstring& line : lines)
      if (line.rfind(key + L": ", 0) == 0) return line.substr(key.size() + 2);
    return L"<no " + key + L">";
  }
  int Count(const std::wstring& key) const { return std::stoi(L"0" + Value(key)); }
  bool Has(const std::wstring& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; });
  }
  bool exists;
  std::vector<std::wstring> lines;
};

std::wstring Text(const std::string& utf8) { return core::FromUtf8(utf8); }

class IntegrationRun : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Available()) << core::ToUtf8(server_.Why());
    temp_ = server_.Artifact(L"temp-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(fs::path(temp_));  // Wine may give a later test the same process id
    UseTemporaryFolder(temp_);
    server_.SignOn(L"1");  // Generate signs on again for its company before the first request
    module::CrearFormas();
    form_ = FrmGnGpiob;
    form_->AbrirArchivo = [this](HWND, const std::wstring& file) { opened_.push_back(file); };
    form_->Show();
  }
  void TearDown() override {
    module::Unload();
    for (auto& [aside, original] : moved_) fs::rename(fs::path(aside), fs::path(original));
  }

  void UseTemporaryFolder(const std::wstring& folder) {
    temp_ = folder;
    fs::create_directories(fs::path(folder));
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
  }

  // Loads the rows of a range as "&Generar Data" does, without the calendars.
  void Generate(int company, const wchar_t* from, const wchar_t* to) {
    server_.SignOn(std::to_wstring(company));
    SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
    ds.ParamByName(L"P_COD_EMPR").SetAsSmallInt(static_cast<int16_t>(company));
    ds.ParamByName(L"P_FEC_INIC").SetValue(from);
    ds.ParamByName(L"P_FEC_FINA").SetValue(to);
    ds.Open();
    form_->SpdBttnProcesar.SetEnabled(true);
  }

  bool ProgressWindowLeft() const {
    for (auto& c : form_->Components())
      if (dynamic_cast<TFrmInfoP50*>(c.get())) return true;
    return false;
  }

  std::wstring Stored(int company, const std::wstring& rest) const {
    return server_.Folder() + L"\\storage\\empresa" + std::to_wstring(company) + L"\\" + rest;
  }

  // Takes a row's document out of the store until the test ends.
  void TakeAway(const std::vector<std::wstring>& row) {
    std::wstring doc = Stored(1, core::Trim(row[7]) + L"\\" + core::Trim(row[8]));
    fs::rename(fs::path(doc), fs::path(doc + L".aparte"));
    moved_.push_back({doc + L".aparte", doc});
  }

  // Every file the run left under the company's target folder, as its path
  // below the base path.
  std::set<std::wstring> TargetFolder(int company, const std::wstring& base) const {
    std::set<std::wstring> found;
    fs::path root(Stored(company, L"Integracion"));
    if (!fs::exists(root)) return found;
    for (auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::wstring rest = fs::relative(e.path(), root).wstring();
      std::replace(rest.begin(), rest.end(), L'/', L'\\');
      found.insert(base + L"\\Integracion\\" + rest);
    }
    return found;
  }

  std::wstring ImportFile() const {
    for (const std::wstring& f : opened_)
      if (f.size() > 4 && f.substr(f.size() - 4) == L".TXT") return f;
    return L"";
  }

  e2e::Server& server_ = e2e::Server::Get();
  TFrmGnGpiob* form_ = nullptr;
  std::wstring temp_;
  std::vector<std::wstring> opened_;
  std::vector<std::pair<std::wstring, std::wstring>> moved_;
};

// --- Runs over the 34 rows of company 1 in March 2024, one scenario each ---

enum class Temp { Usual, FillsUp, GoesAway };

// What the user answers in the first box of a failed copy.
enum class FirstBox { Aceptar, NoMoreBoxes, Cancelar };

struct Scenario {
  const char* name;
  std::vector<int> missing;  // rows (1-based) whose document is not in the store
  int stopAt = 0;            // "Detener Proceso" clicked when this row starts
  Temp temp = Temp::Usual;
  int goesAwayAt = 0;  // the temporary folder is moved away when this row starts
  FirstBox firstBox = FirstBox::Aceptar;
};

const Scenario kScenarios[] = {
    {"FullRun"},
    {"SomeCopiesFail", {2, 5, 6}},
    {"StoppedByTheUser", {2}, 4},
    {"TemporaryFolderFillsUp", {}, 0, Temp::FillsUp},
    {"TemporaryFolderGoesAway", {}, 0, Temp::GoesAway, 5},
    {"NoMoreBoxesAfterTheFirst", {2, 5, 6}, 0, Temp::Usual, 0, FirstBox::NoMoreBoxes},
    {"CancelledAtTheFirstBox", {2, 5}, 0, Temp::Usual, 0, FirstBox::Cancelar},
};

testsupport::BoxReply FirstReply(FirstBox answer) {
  switch (answer) {
    case FirstBox::NoMoreBoxes: return {IDOK, true};
    case FirstBox::Cancelar: return {IDCANCEL, false};
    default: return {IDOK, false};
  }
}

// The counts that "Resultado" gives for a run that is not complete.
std::wstring Counts(int lines, int rows, int failed, int madeWithoutLine) {
  std::wstring text =
      std::to_wstring(lines) + L" de " + std::to_wstring(rows) + L" filas con línea";
  if (failed)
    text +=
        L", " + std::to_wstring(failed) + (failed == 1 ? L" copia fallida" : L" copias fallidas");
  if (madeWithoutLine) text += L", 1 copia sin su línea";
  return text;
}

class IntegrationScenario : public IntegrationRun, public testing::WithParamInterface<Scenario> {};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// The small file system that the fixture mounts beside the server's folder.
std::wstring SmallFileSystem(std::wstring& why) {
  const std::wstring dir = e2e::Server::Get().Folder() + L"-smallfs";
  std::wstring status = core::Trim(Text(ReadBytes(dir + L".status")));
  if (status != L"mounted") {
    why = status.empty() ? L"the small file system was not prepared" : status;
    return L"";
  }
  return dir;
}

TEST_P(IntegrationScenario, EveryRowIsInTheFileOrInTheReport) {
  const Scenario& s = GetParam();
  const std::wstring base = L"D:\\Docs\\Empresa1";
  const Rows rows = server_.ExpectedRows(L"rows-1-2024-03.tsv");
  const int n = static_cast<int>(rows.size());
  ASSERT_GT(n, 8);
  if (s.temp == Temp::FillsUp) {
    std::wstring why;
    std::wstring small = SmallFileSystem(why);
    if (small.empty()) GTEST_SKIP() << "no full temporary folder to try: " << core::ToUtf8(why);
    fs::remove_all(fs::path(small + L"\\temp"));
    UseTemporaryFolder(small + L"\\temp");
  }
  for (int r : s.missing) TakeAway(rows[r - 1]);
  const std::set<int> missing(s.missing.begin(), s.missing.end());

  Generate(1, L"20240301", L"20240331");
  testsupport::MessageBoxWatcher boxes({FirstReply(s.firstBox)}, {IDOK, false});
  testsupport::ProgressRows at;
  std::map<int, int> errorsShown;  // at the start of each row
  at.OnEveryRow = [&](int row, HWND counter) {
    HWND count =
        testsupport::FindByName(GetAncestor(counter, GA_ROOT), L"LNumeroDeErroresProducidos");
    errorsShown[row] = std::stoi(L"0" + testsupport::TextOf(count));
  };
  if (s.stopAt)
    at.At(s.stopAt, [] {
      HWND window = testsupport::FindTopWindow(L"Información del Proceso");
      SendMessageW(testsupport::FindByName(window, L"BDetenerProceso"), BM_CLICK, 0, 0);
    });
  const std::wstring away = temp_ + L"-fuera";
  if (s.goesAwayAt)
    at.At(s.goesAwayAt, [&] { EXPECT_TRUE(MoveFileExW(temp_.c_str(), away.c_str(), 0)); });
  // The hook before each copy: each row copied or tried, once, in order,
  // when the progress window already shows it.
  std::vector<int> beforeCopy;
  std::vector<int> shownThen;
  form_->AntesDeCopiar = [&](int row) {
    beforeCopy.push_back(row);
    shownThen.push_back(errorsShown.empty() ? 0 : errorsShown.rbegin()->first);
  };
  ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));

  // The import file: whole lines only, exactly those of the rows copied, in order.
  std::vector<std::wstring> names;
  for (auto& e : fs::directory_iterator(fs::path(s.goesAwayAt ? away : temp_)))
    if (e.path().extension() == ".TXT") names.push_back(e.path().wstring());
  ASSERT_EQ(names.size(), 1u);
  const std::wstring importName = names[0].substr(names[0].find_last_of(L"\\/") + 1);
  const std::wstring importFile = temp_ + L"\\" + importName;
  const std::string raw = ReadBytes(names[0]);
  const std::vector<std::string> lines = FileLines(raw);
  if (!raw.empty()) {
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n") << "a partial line at the end";
  }
  std::vector<int> listed;  // the rows whose lines the file holds, in order
  for (int r = 1; r <= n && listed.size() < lines.size(); ++r)
    if (!missing.count(r)) listed.push_back(r);
  ASSERT_EQ(lines.size(), listed.size());
  std::set<std::wstring> copies;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], module::ToAnsi(ExpectedLine(rows[listed[i] - 1], base)))
        << "line " << i + 1;
    copies.insert(base + L"\\Integracion\\" + core::Trim(rows[listed[i] - 1][12]));
  }

  // Where the walk ended, and what the window counted while it went on.
  int lastRow = n, written = static_cast<int>(lines.size());
  int copied = 0;
  std::wstring ended = L"completo";
  std::wstring writeError;
  if (s.stopAt) {
    lastRow = s.stopAt - 1;
    ended = L"detenido por el usuario antes de la fila " + std::to_wstring(s.stopAt) + L" de " +
            std::to_wstring(n);
  }
  if (s.firstBox == FirstBox::Cancelar) {
    lastRow = s.missing[0];
    ended = L"detenido por el usuario en la fila " + std::to_wstring(lastRow) + L" de " +
            std::to_wstring(n);
  } else if (s.stopAt == 0 && s.temp == Temp::Usual && !missing.empty()) {
    ended = L"incompleto";
  }
  if (s.temp != Temp::Usual) {
    lastRow = written + 1;  // the row whose line found no room
    if (s.goesAwayAt) {
      EXPECT_EQ(lastRow, s.goesAwayAt);
    }
    ended = L"detenido por un error de escritura en la fila " + std::to_wstring(lastRow) + L" de " +
            std::to_wstring(n);
    writeError = L"No se puede escribir en el archivo " + importFile + L": " +
                 core::SystemMessage(s.goesAwayAt ? ERROR_PATH_NOT_FOUND : ERROR_DISK_FULL);
  }
  int failedBefore = 0, failedCopies = 0;
  for (int r : s.missing) failedCopies += r <= lastRow ? 1 : 0;
  for (int r = 1; r <= lastRow; ++r) {
    EXPECT_EQ(errorsShown[r], failedBefore) << "error count shown when row " << r << " starts";
    failedBefore += missing.count(r) ? 1 : 0;
    copied += missing.count(r) ? 0 : 1;
  }
  if (s.temp != Temp::Usual) failedBefore += 1;  // the row that could not be written
  // The row at which the user stopped was shown, but not copied; none after.
  EXPECT_EQ(errorsShown.size(), static_cast<size_t>(lastRow + (s.stopAt ? 1 : 0)));
  std::vector<int> tried;
  for (int r = 1; r <= lastRow; ++r) tried.push_back(r);
  EXPECT_EQ(beforeCopy, tried);
  EXPECT_EQ(shownThen, tried);
  if (ended != L"completo")
    ended += L" (" + Counts(written, n, failedCopies, s.temp != Temp::Usual) + L")";

  // The copies in the target folder are those listed, and the one whose line
  // could not be written.
  std::set<std::wstring> inTarget = TargetFolder(1, base);
  if (s.temp != Temp::Usual) {
    std::wstring extra = base + L"\\Integracion\\" + core::Trim(rows[lastRow - 1][12]);
    EXPECT_EQ(inTarget.erase(extra), 1u) << "the copy of the row that stopped the run stays";
  }
  EXPECT_EQ(inTarget, copies);

  // What the user was told: one box per failed copy (or only the first, once
  // the user asked for no more), the write error once.
  std::vector<testsupport::BoxRecord> shown = boxes.Boxes();
  size_t copyBoxes = 0;
  for (auto& b : shown) {
    EXPECT_EQ(b.caption, L"Error") << core::ToUtf8(b.text);
    copyBoxes += b.text.find(L"No se puede escribir") == std::wstring::npos ? 1 : 0;
  }
  const int copyFailures = failedBefore - (writeError.empty() ? 0 : 1);
  EXPECT_EQ(copyBoxes, static_cast<size_t>(s.firstBox == FirstBox::NoMoreBoxes ? 1 : copyFailures));
  for (auto& b : shown)
    if (b.text.find(L"No se puede escribir") == std::wstring::npos) {
      EXPECT_EQ(b.buttons, (std::vector<int>{IDOK, IDCANCEL})) << "Aceptar, Cancelar";
      EXPECT_EQ(b.checkBox, module::kNoMoreDocumentBoxes);
    }
  if (!writeError.empty()) {
    EXPECT_EQ(shown.size() - copyBoxes, 1u);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](auto& b) {
      return b.text == writeError;
    })) << core::ToUtf8(writeError);
  }

  // The report: beside the import file, or in the profile folder when that
  // folder took no more.
  std::wstring reportPath = module::RunReport::NameBeside(importFile);
  if (s.temp != Temp::Usual) {
    wchar_t profile[MAX_PATH];
    GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    reportPath = std::wstring(profile) + reportPath.substr(reportPath.find_last_of(L'\\'));
  }
  Report report(reportPath);
  ASSERT_TRUE(report.exists) << core::ToUtf8(reportPath);
  EXPECT_EQ(report.Value(L"Usuario"), L"e2e");
  EXPECT_EQ(report.Value(L"Empresa"), L"1");
  EXPECT_EQ(report.Value(L"Rango de fechas"), L"20240301 a 20240331");
  EXPECT_EQ(report.Value(L"Separador"), L"\";\"");
  EXPECT_EQ(report.Value(L"Path base"), base);
  EXPECT_EQ(report.Value(L"Archivo de importación"), importFile);
  EXPECT_EQ(report.Count(L"Filas"), n);
  EXPECT_EQ(report.Count(L"Copias hechas"), copied);
  EXPECT_EQ(report.Count(L"Líneas escritas"), written);
  EXPECT_EQ(report.Count(L"Copias fallidas"), failedCopies);
  EXPECT_EQ(report.Count(L"Líneas señaladas"), 0);
  EXPECT_EQ(report.Value(L"Resultado"), ended + (writeError.empty() ? L"" : L": " + writeError));
  for (int r : s.missing) {
    if (r > lastRow) continue;
    const auto& row = rows[r - 1];
    std::wstring item = core::Trim(row[5]) + L" " + core::Trim(row[3]);
    EXPECT_TRUE(report.Has(L"Fila " + std::to_wstring(r) + L" de " + std::to_wstring(n) + L": " +
                           item + L" (copia no hecha)"))
        << r;
    EXPECT_TRUE(
        report.Has(L"  Origen: " + base + L"\\" + core::Trim(row[7]) + L"\\" + core::Trim(row[8])));
    EXPECT_TRUE(report.Has(L"  Línea: " + ExpectedLine(row, base)));
  }
  if (!writeError.empty()) {
    EXPECT_TRUE(report.Has(L"Fila " + std::to_wstring(lastRow) + L" de " + std::to_wstring(n) +
                           L": " + core::Trim(rows[lastRow - 1][5]) + L" " +
                           core::Trim(rows[lastRow - 1][3]) + L" (copia hecha, línea no escrita)"));
  }
  DeleteFileW(reportPath.c_str());

  // The end as the user sees it: the counts on the status panel, and the
  // report opened too whenever something is to be seen in it.
  std::wstring status = L"Integración: " + std::to_wstring(n) + L" filas, " +
                        std::to_wstring(copied) + (copied == 1 ? L" copia, " : L" copias, ") +
                        std::to_wstring(written) +
                        (written == 1 ? L" línea escrita, " : L" líneas escritas, ");
  EXPECT_EQ(form_->LblEstado.Caption().rfind(status, 0), 0u)
      << core::ToUtf8(form_->LblEstado.Caption());
  std::vector<std::wstring> wantOpened;
  if (!s.goesAwayAt) wantOpened.push_back(importFile);
  if (!missing.empty() || s.stopAt || s.temp != Temp::Usual) wantOpened.push_back(reportPath);
  EXPECT_EQ(opened_, wantOpened);
  EXPECT_FALSE(ProgressWindowLeft());
  EXPECT_FALSE(DtmGnGpiob->SClntDtStInfoBase.Active()) << "the run closes the rows";
  EXPECT_FALSE(form_->SpdBttnProcesar.Enabled());
  EXPECT_TRUE(form_->FirstSwitchedControl().Enabled());
  EXPECT_TRUE(form_->BitBtnAcepta.Enabled()) << "\"&Generar Data\" for the next range";
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:" + base + L"\\Integracion\\");
  if (s.temp == Temp::FillsUp) fs::remove_all(fs::path(temp_));
  if (s.goesAwayAt) fs::remove_all(fs::path(away));
}

INSTANTIATE_TEST_SUITE_P(Runs, IntegrationScenario, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Commands pressed while the run walks the rows ---

struct Pressed {
  const char* name;
  // Every way to reach the command from the run's message pump: a user's
  // click (posted), its accelerator where it has one, and a direct call.
  void (*press)(TFrmGnGpiob& form);
};

const Pressed kPressed[] = {
    {"GenerarData",
     [](TFrmGnGpiob& f) {
       PostMessageW(f.BitBtnAcepta.Handle(), BM_CLICK, 0, 0);
       SendMessageW(f.EdtFecInic.Handle(), WM_SYSCHAR, L'g', 0);
       f.BitBtnAcepta.Click();
     }},
    {"ProcesarIntegracion",
     [](TFrmGnGpiob& f) {
       PostMessageW(f.SpdBttnProcesar.Handle(), BM_CLICK, 0, 0);
       f.SpdBttnProcesar.Click();
     }},
};

class PressedDuringRun : public IntegrationRun, public testing::WithParamInterface<Pressed> {};

void PrintTo(const Pressed& p, std::ostream* os) { *os << p.name; }

TEST_P(PressedDuringRun, NothingReloadsOrRestartsTheRowsBeingWalked) {
  const std::wstring base = L"D:\\Docs\\Empresa1";
  const Rows rows = server_.ExpectedRows(L"rows-1-2024-03.tsv");
  // Dates in the edits, so that "&Generar Data" would really ask the server.
  form_->EdtFecInic.SetText(core::DateToStr(core::EncodeDate(2024, 3, 1)));
  form_->EdtFecFina.SetText(core::DateToStr(core::EncodeDate(2024, 3, 31)));
  Generate(1, L"20240301", L"20240331");
  const size_t requests = server_.ProviderRequests(1);
  const size_t cleanings = server_.RouteRequests(L"Generic:CleanFilesOnTargetPath", 1);
  testsupport::MessageBoxWatcher boxes;
  testsupport::ProgressRows at;
  bool generarEnabled = true;
  size_t progressWindows = 0;
  at.At(3, [&] {
    generarEnabled = form_->BitBtnAcepta.Enabled() || IsWindowEnabled(form_->BitBtnAcepta.Handle());
    GetParam().press(*form_);
  });
  at.At(4, [&] {
    for (auto& c : form_->Components())
      progressWindows += dynamic_cast<TFrmInfoP50*>(c.get()) ? 1 : 0;
  });
  ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));

  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? core::ToUtf8(boxes.Boxes()[0].text) : "");
  EXPECT_FALSE(generarEnabled) << "\"&Generar Data\" is disabled while the rows are walked";
  EXPECT_EQ(progressWindows, 1u) << "a single run";
  EXPECT_EQ(server_.ProviderRequests(1), requests) << "no rows asked for during the run";
  EXPECT_EQ(server_.RouteRequests(L"Generic:CleanFilesOnTargetPath", 1), cleanings + 1)
      << "one cleaning of the target folder";
  ASSERT_EQ(opened_.size(), 1u);
  std::vector<std::string> lines = FileLines(ReadBytes(opened_[0]));
  ASSERT_EQ(lines.size(), rows.size());
  std::set<std::wstring> listed;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(lines[i], module::ToAnsi(ExpectedLine(rows[i], base))) << "line " << i + 1;
    listed.insert(base + L"\\Integracion\\" + core::Trim(rows[i][12]));
  }
  EXPECT_EQ(TargetFolder(1, base), listed) << "every copy listed is still in the target folder";
  size_t importFiles = 0;
  for (auto& e : fs::directory_iterator(fs::path(temp_)))
    importFiles += e.path().extension() == ".TXT";
  EXPECT_EQ(importFiles, 1u);
  EXPECT_TRUE(form_->BitBtnAcepta.Enabled()) << "\"&Generar Data\" after the run";
  EXPECT_FALSE(form_->SpdBttnProcesar.Enabled());
  EXPECT_FALSE(DtmGnGpiob->SClntDtStInfoBase.Active());
}

INSTANTIATE_TEST_SUITE_P(Commands, PressedDuringRun, testing::ValuesIn(kPressed),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Lines that will not read back as twelve values (company 6) ---

TEST_F(IntegrationRun, LinesThatWillNotReadBackKeepTheirLineAndAreNamedInTheReport) {
  const std::wstring base = L"H:\\Marcas";
  // The rows of the fixture's flag cases, as the grid shows them.
  auto row = [](std::wstring pa, std::wstring sa, std::wstring pn, std::wstring sn, std::wstring id,
                std::wstring detalle, std::wstring tipo, std::wstring ruta, std::wstring ext) {
    return std::vector<std::wstring>{detalle, L"1",          id,   pa,   sa,   pn, sn, L"",
                                     L"",     L"2024-07-01", tipo, L"N", ruta, ext};
  };
  const Rows rows = {
      row(L"Núñez", L"Peña", L"Begoña", L"Óscar", L"111", L"CONTRATO", L"CTR",
          L"Empleados\\1\\Contrato.pdf", L"1"),
      row(L"Nguyễn", L"Trần", L"Minh", L"", L"222", L"CONTRATO", L"CTR",
          L"Empleados\\2\\Contrato.pdf", L"1"),
      row(L"Ortiz", L"Ruiz", L"Foto", L"", L"333", L"FOTO", L"FOT", L"Empleados\\3\\Foto😀.jpg",
          L"3"),
      row(L"Díaz;Vélez", L"Mora", L"Punto", L"", L"444", L"CONTRATO", L"CTR",
          L"Empleados\\4\\Contrato.pdf", L"1"),
      row(L"Rojas", L"Gil", L"Salto", L"Ana\r\nMaría", L"555", L"CONTRATO", L"CTR",
          L"Empleados\\5\\Contrato.pdf", L"1"),
      row(L"Euro€", L"Pāla", L"Macrón", L"", L"666", L"CONTRATO", L"CTR",
          L"Empleados\\6\\Contrato.pdf", L"1"),
  };
  struct Flag {
    int row, position;
    const wchar_t* problem;
  };
  struct Case {
    int separatorIndex;
    std::wstring separator;
    std::vector<Flag> flags;
  } cases[] = {
      {1,
       L";",
       {{2, 4, L"U+1EC5"},
        {2, 5, L"U+1EA7"},
        {3, 11, L"U+1F600"},
        {4, 4, L"contiene el separador \";\""},
        {5, 7, L"contiene un salto de línea"},
        {6, 5, L"U+0101"}}},
      {0,
       L",",
       {{2, 4, L"U+1EC5"},
        {2, 5, L"U+1EA7"},
        {3, 11, L"U+1F600"},
        {5, 7, L"contiene un salto de línea"},
        {6, 5, L"U+0101"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::ToUtf8(c.separator));
    opened_.clear();
    form_->RdGrpSeparador.SetItemIndex(c.separatorIndex);
    Generate(6, L"20240701", L"20240701");
    testsupport::MessageBoxWatcher boxes;
    ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_EQ(opened_.size(), 2u) << "flagged lines show the report";

    // Every line as built, in the ANSI code page, even where that loses
    // characters or breaks the line.
    std::string want;
    for (const auto& r : rows) want += module::ToAnsi(ExpectedLine(r, base, c.separator)) + "\r\n";
    EXPECT_EQ(ReadBytes(opened_[0]), want);

    Report report(opened_[1]);
    EXPECT_EQ(opened_[1], module::RunReport::NameBeside(opened_[0]));
    EXPECT_EQ(report.Count(L"Copias hechas"), 6);
    EXPECT_EQ(report.Count(L"Líneas escritas"), 6);
    std::set<int> flaggedRows;
    for (const Flag& f : c.flags) flaggedRows.insert(f.row);
    EXPECT_EQ(report.Count(L"Líneas señaladas"), static_cast<int>(flaggedRows.size()));
    // Each flag under its row's entry, and nothing said of the others.
    std::map<int, std::vector<std::wstring>> entries;
    int current = 0;
    for (const std::wstring& line : report.lines) {
      if (line.rfind(L"Fila ", 0) == 0) current = std::stoi(line.substr(5));
      else if (current && line.rfind(L"  Valor ", 0) == 0) entries[current].push_back(line);
    }
    std::map<int, std::vector<std::wstring>> wantEntries;
    for (const Flag& f : c.flags) {
      auto& got = entries[f.row];
      std::wstring start = L"  Valor " + std::to_wstring(f.position) + L" (";
      EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                              [&](const std::wstring& l) {
                                return l.rfind(start, 0) == 0 &&
                                       l.find(f.problem) != std::wstring::npos;
                              }))
          << "row " << f.row << " value " << f.position << ": " << core::ToUtf8(f.problem);
      wantEntries[f.row].push_back(start);
    }
    for (auto& [r, got] : entries) EXPECT_EQ(got.size(), wantEntries[r].size()) << "row " << r;
    EXPECT_TRUE(report.Has(
        L"  Línea: " +
        ExpectedLine(rows[4], base, c.separator)
            .replace(ExpectedLine(rows[4], base, c.separator).find(L"\r\n"), 2, L"[CR][LF]")));
    EXPECT_NE(
        form_->LblEstado.Caption().find(std::to_wstring(flaggedRows.size()) + L" líneas señaladas"),
        std::wstring::npos);
    DeleteFileW(opened_[1].c_str());
  }
}

// --- An error outside the rows' guards, after the file was created ---

TEST_F(IntegrationRun, AnErrorThatLeavesTheRunLeavesAClosedFileOfWholeLinesAndAReport) {
  const Rows rows = server_.ExpectedRows(L"rows-1-2024-03.tsv");
  const std::wstring base = L"D:\\Docs\\Empresa1";
  Generate(1, L"20240301", L"20240331");
  testsupport::MessageBoxWatcher boxes;
  testsupport::ProgressRows at;
  // Something in the pump pulls the rows away: the walk cannot read on.
  at.At(3, [] { DtmGnGpiob->SClntDtStInfoBase.Close(); });
  ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));

  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, gui::GetApplication().Title());
  EXPECT_NE(boxes.Boxes()[0].text.find(L"está cerrado"), std::wstring::npos);
  EXPECT_TRUE(opened_.empty()) << "the file is not shown after such an error";
  EXPECT_FALSE(ProgressWindowLeft());

  std::vector<std::wstring> names;
  for (auto& e : fs::directory_iterator(fs::path(temp_)))
    if (e.path().extension() == ".TXT") names.push_back(e.path().wstring());
  ASSERT_EQ(names.size(), 1u);
  // Closed: nobody else holds it open.
  HANDLE alone = CreateFileW(names[0].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(alone, INVALID_HANDLE_VALUE);
  CloseHandle(alone);
  const std::string raw = ReadBytes(names[0]);
  EXPECT_EQ(raw, module::ToAnsi(ExpectedLine(rows[0], base) + L"\r\n" +
                                ExpectedLine(rows[1], base) + L"\r\n"));

  Report report(module::RunReport::NameBeside(names[0]));
  ASSERT_TRUE(report.exists);
  EXPECT_EQ(report.Count(L"Copias hechas"), 2);
  EXPECT_EQ(report.Count(L"Líneas escritas"), 2);
  EXPECT_EQ(report.Value(L"Resultado")
                .rfind(L"detenido por un error en la fila 3 de " + std::to_wstring(rows.size()) +
                           L" (2 de " + std::to_wstring(rows.size()) +
                           L" filas con línea, 1 copia fallida): " + boxes.Boxes()[0].text,
                       0),
            0u)
      << core::ToUtf8(report.Value(L"Resultado"));
  EXPECT_TRUE(report.Has(L"Fila 3 de " + std::to_wstring(rows.size()) + L": "));
  EXPECT_NE(form_->LblEstado.Caption().find(L"detenido por un error en la fila 3"),
            std::wstring::npos);
  DeleteFileW(module::RunReport::NameBeside(names[0]).c_str());
}

TEST_F(IntegrationRun, WithNoRowsOnlyTheRowsAreClosed) {
  Generate(1, L"20300101", L"20300131");
  testsupport::MessageBoxWatcher boxes;
  ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(fs::is_empty(fs::path(temp_))) << "no file, no report";
  EXPECT_FALSE(DtmGnGpiob->SClntDtStInfoBase.Active());
  EXPECT_TRUE(form_->SpdBttnProcesar.Enabled());
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:");
}

// The grid is held while the run walks the rows and let go on every way out
// of the run: a later generation shows its rows after a run that ended
// normally and after one that an error ended. (April: no other test takes
// documents of that month away.)
TEST_F(IntegrationRun, AGenerationAfterARunShowsItsRows) {
  SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a run ended by an error" : "a run that ends normally");
    Generate(1, L"20240401", L"20240430");
    const int rows = ds.RecordCount();
    ASSERT_GT(rows, 2);
    ASSERT_EQ(form_->DBGrid1.RowCount(), rows);
    bool heldAtTheEnd = false;
    form_->AbrirArchivo = [&](HWND, const std::wstring&) {
      heldAtTheEnd = ds.ControlsDisabled();
      if (failing) throw core::Exception(L"no se pudo abrir el archivo");
    };
    testsupport::MessageBoxWatcher boxes;
    ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
    EXPECT_TRUE(heldAtTheEnd);
    EXPECT_FALSE(ds.ControlsDisabled());
    ASSERT_EQ(boxes.Count(), failing ? 1u : 0u);
    if (failing) {
      EXPECT_EQ(boxes.Boxes()[0].text, L"no se pudo abrir el archivo");
    }
    ds.Close();
    EXPECT_EQ(form_->DBGrid1.RowCount(), 0);
    Generate(1, L"20240401", L"20240430");
    EXPECT_EQ(form_->DBGrid1.RowCount(), rows);
    ds.Close();
  }
}

// --- Runs beside runs: no two share an import file, and each lets its
// target folder go at its end ---

// The name a run clicked at that moment would give its import file.
std::wstring ImportName(const std::wstring& folder, core::DateTime at) {
  return folder + L"\\ArchivoPlanoOnBase_" + core::FormatDateTime(L"yyyymmdd_hhnnss", at) + L".TXT";
}

// Files of the names of this second and of the next ones, as other runs
// would have left them.
std::set<std::wstring> TakeNames(const std::wstring& folder, int seconds) {
  std::set<std::wstring> taken;
  const core::DateTime now = core::Now();
  for (int i = 0; i < seconds; ++i) {
    const std::wstring name = ImportName(folder, now + i / 86400.0);
    std::ofstream(fs::path(name), std::ios::binary) << "otra integración\r\n";
    taken.insert(name);
  }
  return taken;
}

const wchar_t kRelease[] = L"Generic:ReleaseTargetPath";

TEST_F(IntegrationRun, RunsNeverShareAnImportFileOrItsReport) {
  const std::set<std::wstring> taken = TakeNames(temp_, 11);
  const size_t releases = server_.RouteRequests(kRelease, 6);
  std::vector<std::wstring> imports;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    opened_.clear();
    Generate(6, L"20240701", L"20240701");
    testsupport::MessageBoxWatcher boxes;
    ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_EQ(opened_.size(), 2u) << "the file and its report (its lines are flagged)";
    EXPECT_EQ(taken.count(opened_[0]), 0u) << core::ToUtf8(opened_[0]);
    EXPECT_EQ(opened_[1], module::RunReport::NameBeside(opened_[0]));
    Report report(opened_[1]);
    EXPECT_EQ(report.Value(L"Archivo de importación"), opened_[0]);
    EXPECT_EQ(report.Count(L"Líneas escritas"), 6);
    EXPECT_EQ(report.Value(L"Resultado"), L"completo");
    EXPECT_NE(ReadBytes(opened_[0]), "otra integración\r\n");
    EXPECT_EQ(server_.RouteRequests(kRelease, 6), releases + run) << "the folder let go at the end";
    imports.push_back(opened_[0]);
  }
  EXPECT_NE(imports[0], imports[1]);
  for (const std::wstring& name : taken)
    EXPECT_EQ(ReadBytes(name), "otra integración\r\n") << core::ToUtf8(name);
  size_t files = 0, reports = 0;
  for (auto& e : fs::directory_iterator(fs::path(temp_))) {
    files += e.path().extension() == ".TXT";
    reports += e.path().extension() == ".log";
  }
  EXPECT_EQ(files, taken.size() + 2);
  EXPECT_EQ(reports, 2u);
}

// A minute of names taken: the run gives up with the input/output error,
// before any row, and still lets the target folder go.
TEST_F(IntegrationRun, AnImportFileWithNoFreeNameEndsTheRunBeforeItsRows) {
  const std::set<std::wstring> taken = TakeNames(temp_, 75);
  const size_t releases = server_.RouteRequests(kRelease, 6);
  Generate(6, L"20240701", L"20240701");
  testsupport::MessageBoxWatcher boxes;
  ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text.rfind(L"No se puede crear el archivo " + temp_, 0), 0u)
      << core::ToUtf8(boxes.Boxes()[0].text);
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(ProgressWindowLeft());
  size_t files = 0;
  for (auto& e : fs::directory_iterator(fs::path(temp_))) files += 1;
  EXPECT_EQ(files, taken.size()) << "no file, no report";
  EXPECT_EQ(server_.RouteRequests(kRelease, 6), releases + 1);
}

// --- The server goes away during the run ---

// From the third row's copy on the server cannot be reached: the run pauses
// on one box. "Cancelar" ends the run there with whole lines and says why;
// "Reintentar" once the server is back sends the same copy again and the
// run goes on to its end.
TEST_F(IntegrationRun, ALastingFailurePausesTheRunOnOneBox) {
  const Rows rows = server_.ExpectedRows(L"rows-1-2024-03.tsv");
  const int n = static_cast<int>(rows.size());
  const std::wstring base = L"D:\\Docs\\Empresa1";
  const std::wstring dead = server_.DeadAddress();
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "Reintentar once the server is back" : "Cancelar");
    opened_.clear();
    Generate(1, L"20240301", L"20240331");
    const size_t copies = server_.RouteRequests(L"Generic:CopyFilesOnTargetPath", 1);
    form_->AntesDeCopiar = [&](int row) {
      if (row != 3) return;
      gStParSrv = dead;
      form_->DCOMCnction.Disconnect();
    };
    // The box holds the run: the server comes back while it is up, so that
    // the run can let its target folder go at its end either way.
    testsupport::MessageBoxWatcher boxes([&](const testsupport::BoxRecord&) {
      gStParSrv = server_.Address();
      return testsupport::BoxReply{back ? IDRETRY : IDCANCEL};
    });
    ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
    form_->AntesDeCopiar = nullptr;
    gStParSrv = server_.Address();

    ASSERT_EQ(boxes.Count(), 1u);
    const testsupport::BoxRecord box = boxes.Boxes()[0];
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.buttons, (std::vector<int>{IDRETRY, IDCANCEL}));
    EXPECT_EQ(box.checkBox, L"");
    EXPECT_NE(box.text.find(dead), std::wstring::npos) << core::ToUtf8(box.text);
    const int lines = back ? n : 2;
    ASSERT_FALSE(opened_.empty());
    EXPECT_EQ(FileLines(ReadBytes(opened_[0])).size(), static_cast<size_t>(lines));
    EXPECT_EQ(server_.RouteRequests(L"Generic:CopyFilesOnTargetPath", 1), copies + lines)
        << "the copy that could not reach the server was not made";
    if (back) {
      EXPECT_EQ(opened_.size(), 1u) << "a complete run shows no report";
      continue;
    }
    ASSERT_EQ(opened_.size(), 2u);
    Report report(opened_[1]);
    const std::wstring message = box.text.substr(0, box.text.find(L"\n\n"));
    EXPECT_EQ(report.Value(L"Resultado"),
              L"detenido por una falla que no se resolvió en la fila 3 de " + std::to_wstring(n) +
                  L" (2 de " + std::to_wstring(n) + L" filas con línea, 1 copia fallida): " +
                  message);
    EXPECT_TRUE(report.Has(L"Fila 3 de " + std::to_wstring(n) + L": " + core::Trim(rows[2][5]) +
                           L" " + core::Trim(rows[2][3]) + L" (copia no hecha)"));
    DeleteFileW(opened_[1].c_str());
  }
}

// --- Copies in flight: the copies of the coming rows sent ahead ---

// With no hook before each copy the run keeps eight copies in flight; what
// it shows and writes is what a run of one call at a time shows and writes:
// a missing document's box at its row, every other line whole and in order,
// a stop or a lasting failure ending the lines at their row, and the copies
// that landed past the end listed in the report.
TEST_F(IntegrationRun, CopiesInFlightKeepTheRowsOrder) {
  const Rows rows = server_.ExpectedRows(L"rows-1-2024-03.tsv");
  const int n = static_cast<int>(rows.size());
  const std::wstring base = L"D:\\Docs\\Empresa1";
  const std::wstring dead = server_.DeadAddress();
  enum class Event { Missing, Stop, ServerGone };
  struct Case {
    const char* what;
    Event event;
    int row;  // the missing document's, the stop's, or where the server goes
  } cases[] = {
      {"a document missing in the middle", Event::Missing, 12},
      {"Detener Proceso with copies in flight", Event::Stop, 6},
      {"the server gone with copies in flight", Event::ServerGone, 3},
  };
  ASSERT_GT(n, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opened_.clear();
    if (c.event == Event::Missing) TakeAway(rows[c.row - 1]);
    Generate(1, L"20240301", L"20240331");
    testsupport::ProgressRows at;
    std::map<int, int> errorsShown;  // the error count shown as each row starts
    at.OnEveryRow = [&](int row, HWND counter) {
      HWND count =
          testsupport::FindByName(GetAncestor(counter, GA_ROOT), L"LNumeroDeErroresProducidos");
      errorsShown[row] = std::stoi(L"0" + testsupport::TextOf(count));
    };
    if (c.event == Event::Stop)
      at.At(c.row, [] {
        HWND window = testsupport::FindTopWindow(L"Información del Proceso");
        SendMessageW(testsupport::FindByName(window, L"BDetenerProceso"), BM_CLICK, 0, 0);
      });
    if (c.event == Event::ServerGone)
      at.At(c.row, [&] {
        gStParSrv = dead;
        form_->DCOMCnction.Disconnect();
      });
    int boxRow = 0;  // the row whose start the box came after
    testsupport::MessageBoxWatcher boxes([&](const testsupport::BoxRecord&) {
      boxRow = errorsShown.empty() ? 0 : errorsShown.rbegin()->first;
      gStParSrv = server_.Address();
      return testsupport::BoxReply{IDCANCEL};  // the run ends at the box's row
    });
    ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
    gStParSrv = server_.Address();

    ASSERT_FALSE(opened_.empty());
    const std::vector<std::string> lines = FileLines(ReadBytes(opened_[0]));
    ASSERT_EQ(opened_.size(), 2u) << "each of these runs has a report";
    Report report(opened_[1]);
    const std::wstring result = report.Value(L"Resultado");
    // The row the run ended at, and the rows that have their lines.
    int end = c.row;
    if (c.event == Event::ServerGone) {
      const std::wstring at = L"detenido por una falla que no se resolvió en la fila ";
      ASSERT_EQ(result.rfind(at, 0), 0u) << core::ToUtf8(result);
      end = std::stoi(result.substr(at.size()));
      EXPECT_GE(end, c.row);
    }
    EXPECT_EQ(boxes.Count(), c.event == Event::Stop ? 0u : 1u);
    if (c.event != Event::Stop) {
      EXPECT_EQ(boxRow, end) << "the box came at its row's turn";
    }
    const int lastLine = end - 1;  // the box's row is cancelled, the stop's never copied
    ASSERT_EQ(lines.size(), static_cast<size_t>(lastLine));
    for (int r = 1; r <= lastLine; ++r)
      EXPECT_EQ(lines[r - 1], module::ToAnsi(ExpectedLine(rows[r - 1], base))) << "line " << r;
    for (int r = 1; r <= end; ++r)
      EXPECT_EQ(errorsShown[r], 0) << "no error shown before row " << r << " starts";
    EXPECT_EQ(errorsShown.rbegin()->first, end) << "no row shown after the run's end";

    // Every copy in the target folder has its line or is listed as made
    // before its turn; the rows so listed come after the end.
    std::set<std::wstring> expected;
    for (int r = 1; r <= lastLine; ++r)
      expected.insert(base + L"\\Integracion\\" + core::Trim(rows[r - 1][12]));
    int landed = 0;
    for (int r = end; r <= n; ++r) {
      const std::wstring label = L"Fila " + std::to_wstring(r) + L" de " + std::to_wstring(n) +
                                 L": " + core::Trim(rows[r - 1][5]) + L" " +
                                 core::Trim(rows[r - 1][3]);
      if (!report.Has(label + L" (copia hecha sin su línea")) continue;
      EXPECT_GT(r, c.event == Event::Stop ? end - 1 : end);
      expected.insert(base + L"\\Integracion\\" + core::Trim(rows[r - 1][12]));
      ++landed;
    }
    if (c.event == Event::Stop) {
      // At the stop's row the copies of that row and the six after it were in flight.
      EXPECT_EQ(landed, 7);
      EXPECT_EQ(result, L"detenido por el usuario antes de la fila " + std::to_wstring(end) +
                            L" de " + std::to_wstring(n) + L" (" + std::to_wstring(lastLine) +
                            L" de " + std::to_wstring(n) +
                            L" filas con línea, 7 copias hechas antes de su turno)");
    }
    EXPECT_EQ(report.Count(L"Copias hechas"), lastLine + landed);
    EXPECT_EQ(TargetFolder(1, base), expected);
    DeleteFileW(opened_[1].c_str());
    for (auto& [aside, original] : moved_) fs::rename(fs::path(aside), fs::path(original));
    moved_.clear();
  }
}

}  // namespace
