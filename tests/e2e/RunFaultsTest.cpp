// "Procesar Integración" when things break under it: the server killed,
// restarted, frozen; its database restarted or its sessions ended; the
// target's disk full; a second run of the same company at once. Against a
// server on PostgreSQL that the fault fixture controls (fault-fixture), each
// fault put in place at a known row just before its copy. Whatever happens,
// the import file holds whole lines only, every line's document is in the
// target folder whole, and no half-copied file is left there.
#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AnsiText.h"
#include "ChildRun.h"
#include "DArEvura.h"
#include "DGnGpiob.h"
#include "E2eServer.h"
#include "FaultControl.h"
#include "RunFiles.h"
#include "RunReport.h"
#include "UGnGpiob.h"
#include "core/Text.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/Threads.h"
#include "testsupport/Windows.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::wstring>>;

const std::wstring kBase = L"D:\\Docs\\Empresa1";
constexpr int kAt = 5;  // the row at which the faults strike
const wchar_t kHelperCase[] = L"FaultRun.DISABLED_SecondRunWhileTheFolderIsHeld";

using e2e::FileLines;
using e2e::ReadBytes;

std::wstring ExpectedLine(const std::vector<std::wstring>& r) {
  return e2e::ExpectedLine(r, kBase);
}

// The values of the report's "Key: value" lines.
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
  bool exists;
  std::vector<std::wstring> lines;
};

// The boxes of a run. The first is looked at before anybody answers it (its
// buttons), `whileFirstShows` runs meanwhile (what the user puts right
// before answering), and it is answered with `first`; every later box with
// `later`, so that a retry that keeps failing cannot go on for ever.
class RunBoxes {
public:
  explicit RunBoxes(int first, std::function<void()> whileFirstShows = {}, int later = IDCANCEL)
      : first_(first),
        later_(later),
        whileFirstShows_(std::move(whileFirstShows)),
        thread_([this] { Watch(); }) {}
  RunBoxes(const RunBoxes&) = delete;
  RunBoxes& operator=(const RunBoxes&) = delete;
  ~RunBoxes() {
    stop_ = true;
    testsupport::JoinThread(thread_);
  }

  std::vector<testsupport::BoxRecord> Boxes() const {
    std::lock_guard lock(mutex_);
    std::vector<testsupport::BoxRecord> all = answered_;
    if (watcher_) {
      for (auto& b : watcher_->Boxes()) all.push_back(b);
    }
    return all;
  }
  // The first box's buttons by command id.
  std::map<int, std::wstring> FirstButtons() const {
    std::lock_guard lock(mutex_);
    return buttons_;
  }

private:
  void Watch() {
    HWND box = nullptr;
    for (; !box && !stop_; std::this_thread::sleep_for(std::chrono::milliseconds(15)))
      for (HWND w : testsupport::TopWindows())
        if (testsupport::ClassOf(w) == L"#32770" && IsWindowVisible(w)) box = w;
    if (!box) return;
    std::map<int, std::wstring> buttons;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (testsupport::ClassOf(c) == L"Button") buttons[GetDlgCtrlID(c)] = testsupport::TextOf(c);
    {
      std::lock_guard lock(mutex_);
      buttons_ = buttons;
    }
    if (whileFirstShows_) whileFirstShows_();
    std::vector<testsupport::BoxRecord> answered;
    {
      // The first box answered, and gone before the later boxes' watcher
      // starts (a guard, not a timing).
      testsupport::MessageBoxWatcher once(first_);
      for (int i = 0; i < 2000 && IsWindow(box) && IsWindowVisible(box); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      answered = once.Boxes();
    }
    std::lock_guard lock(mutex_);
    answered_ = answered;
    watcher_.emplace(later_);
  }

  int first_, later_;
  std::function<void()> whileFirstShows_;
  mutable std::mutex mutex_;
  std::map<int, std::wstring> buttons_;
  std::vector<testsupport::BoxRecord> answered_;
  std::optional<testsupport::MessageBoxWatcher> watcher_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An action on a thread of its own after a delay, unless called off first;
// over at the latest when this goes.
class Later {
public:
  Later(std::chrono::milliseconds delay, std::function<void()> action)
      : thread_([this, delay, action = std::move(action)] {
          std::unique_lock lock(mutex_);
          if (changed_.wait_for(lock, delay, [this] { return calledOff_; })) return;
          ran_ = true;
          lock.unlock();
          action();
        }) {}
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;
  ~Later() { Join(); }
  void Join() {
    if (thread_.joinable()) testsupport::JoinThread(thread_);
  }
  // Calls the action off if it has not started: whether it had.
  bool CallOff() {
    {
      std::lock_guard lock(mutex_);
      calledOff_ = true;
    }
    changed_.notify_all();
    Join();
    return ran_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool calledOff_ = false, ran_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

using e2e::Argument;
using e2e::RunThisProgram;

class FaultRun : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // Calls that give up soon and retries over a short window, so that a
    // lasting fault shows within seconds; the environment may choose others.
    if (!_wgetenv(L"DAREVURA_ESPERA_SERVIDOR")) _wputenv(L"DAREVURA_ESPERA_SERVIDOR=3");
    if (!_wgetenv(L"DAREVURA_REINTENTOS_SERVIDOR")) _wputenv(L"DAREVURA_REINTENTOS_SERVIDOR=4");
  }

  void SetUp() override {
    ASSERT_TRUE(server_.Available()) << core::ToUtf8(server_.Why());
    // A case that ended without its tear-down (its time was up) leaves its fault.
    if (!SecondRun()) Restore();
    temp_ = server_.Artifact(L"temp-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(fs::path(temp_));  // Wine may give a later test the same process id
    fs::create_directories(fs::path(temp_));
    SetEnvironmentVariableW(L"TEMP", temp_.c_str());
    rows_ = server_.ExpectedRows(L"rows-1-2024-03.tsv");
    ASSERT_GT(rows_.size(), static_cast<size_t>(kAt + 5));
    server_.SignOn(L"1");
    module::CrearFormas();
    form_ = FrmGnGpiob;
    form_->AbrirArchivo = [](HWND, const std::wstring&) {};
    form_->Show();
  }

  void TearDown() override {
    module::Unload();
    if (!SecondRun()) Restore();
  }

  // The server up and thawed, room in the target and no folder held by a
  // run that could not let it go.
  void Restore() {
    faults_.Fault(L"thaw");
    faults_.Fault(L"start");
    faults_.Fault(L"free-target");
    faults_.Fault(L"clear-leases");
  }

  // This process is the second run of a case, started by the first one: it
  // leaves the faults alone, the first run goes on after it.
  static bool SecondRun() { return !Argument(L"--visto").empty(); }

  // Loads the rows of March as "&Generar Data" does, without the calendars.
  void Generate() {
    server_.SignOn(L"1");
    SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
    ds.ParamByName(L"P_COD_EMPR").SetAsSmallInt(1);
    ds.ParamByName(L"P_FEC_INIC").SetValue(L"20240301");
    ds.ParamByName(L"P_FEC_FINA").SetValue(L"20240331");
    ds.Open();
    form_->SpdBttnProcesar.SetEnabled(true);
  }

  // `action` runs at row `row`, just before its copy.
  void At(int row, std::function<void()> action) {
    form_->AntesDeCopiar = [row, action = std::move(action)](int r) {
      if (r == row) action();
    };
  }

  void Fault(const std::wstring& verb) { EXPECT_EQ(core::ToUtf8(faults_.Fault(verb)), ""); }

  // The small file system of the target folder, or why there is none.
  std::wstring TargetFileSystem() const {
    std::wstring status = core::Trim(server_.ReadText(L"target.status"));
    return status == L"mounted" ? L"" : (status.empty() ? L"no target.status" : status);
  }

  std::wstring Stored(const std::wstring& rest) const {
    return server_.Folder() + L"\\storage\\empresa1\\" + rest;
  }

  // The import files the runs of this process left.
  std::vector<std::wstring> ImportFiles() const {
    std::vector<std::wstring> found;
    for (auto& e : fs::directory_iterator(fs::path(temp_)))
      if (e.path().extension() == ".TXT") found.push_back(e.path().wstring());
    return found;
  }

  // Runs "Procesar Integración" and checks what every run leaves, whatever
  // it met: the import file of whole lines, each the line of a row, in the
  // rows' order; each such row's document in the target folder as big as
  // in the store; no temporary file of a copy left there. The rows (1-based)
  // that have a line, and the run's report.
  void Run(std::vector<int>& listed, std::optional<Report>& report) {
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
    ended_ = std::chrono::steady_clock::now();
    std::vector<std::wstring> files = ImportFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string raw = ReadBytes(files[0]);
    if (!raw.empty()) {
      EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n") << "a partial line at the end";
    }
    size_t next = 0;
    for (const std::string& line : FileLines(raw)) {
      while (next < rows_.size() && module::ToAnsi(ExpectedLine(rows_[next])) != line) ++next;
      ASSERT_LT(next, rows_.size()) << "not a row's line, or out of order: " << line;
      listed.push_back(static_cast<int>(++next));
    }
    for (int r : listed) {
      const auto& row = rows_[r - 1];
      fs::path copy(Stored(L"Integracion\\" + core::Trim(row[12])));
      fs::path source(Stored(core::Trim(row[7]) + L"\\" + core::Trim(row[8])));
      ASSERT_TRUE(fs::is_regular_file(copy)) << "row " << r << ": no copy " << copy.string();
      EXPECT_EQ(fs::file_size(copy), fs::file_size(source)) << "row " << r << ": a partial copy";
    }
    fs::path target(Stored(L"Integracion"));
    if (fs::exists(target))
      for (auto& e : fs::recursive_directory_iterator(target)) {
        const std::wstring name = e.path().filename().wstring();
        EXPECT_FALSE(name.rfind(L".~", 0) == 0 || e.path().extension() == ".tmp")
            << "a copy's temporary file left: " << e.path().string();
      }
    report.emplace(module::RunReport::NameBeside(files[0]));
    ASSERT_TRUE(report->exists);
    // What the user met, for whoever compares runs: not a check.
    std::printf("[ medido   ] la ejecución tardó %.1f s; %zu de %zu filas con línea\n",
                std::chrono::duration<double>(ended_ - clicked).count(), listed.size(),
                rows_.size());
  }

  std::vector<int> RowsBefore(int row) const {
    std::vector<int> rows(row - 1);
    for (int r = 1; r < row; ++r) rows[r - 1] = r;
    return rows;
  }
  std::vector<int> AllRows() const { return RowsBefore(static_cast<int>(rows_.size()) + 1); }
  // How the report names a row: "fila 5 de 34".
  std::wstring RowOfRun(int row) const {
    return L"fila " + std::to_wstring(row) + L" de " + std::to_wstring(rows_.size());
  }

  e2e::Server& server_ = e2e::Server::Get();
  e2e::FaultControl faults_{server_.Folder()};
  TFrmGnGpiob* form_ = nullptr;
  std::wstring temp_;
  Rows rows_;
  std::chrono::steady_clock::time_point ended_;  // when the last run's click returned
};

// --- Faults the run rides out: no box, every row has its line ---

struct Passing {
  const char* name;
  const wchar_t* fault;  // at row kAt
  const wchar_t* later;  // one second later, from another thread (or none)
};

const Passing kPassing[] = {
    {"ServerRestartedWithinTwoSeconds", L"restart-after 1", nullptr},
    {"ServerFrozenShorterThanTheWait", L"freeze", L"thaw"},
};

class RunRidesOut : public FaultRun, public testing::WithParamInterface<Passing> {};

void PrintTo(const Passing& p, std::ostream* os) { *os << p.name; }

TEST_P(RunRidesOut, NoBoxAndEveryRowHasItsLine) {
  Generate();
  RunBoxes boxes(IDCANCEL);
  std::optional<Later> later;
  At(kAt, [&] {
    Fault(GetParam().fault);
    if (GetParam().later)
      later.emplace(std::chrono::seconds(1), [this] { faults_.Fault(GetParam().later); });
  });
  std::vector<int> listed;
  std::optional<Report> report;
  ASSERT_NO_FATAL_FAILURE(Run(listed, report));
  if (later) later->Join();
  for (auto& b : boxes.Boxes()) ADD_FAILURE() << "a box: " << core::ToUtf8(b.text);
  EXPECT_EQ(listed, AllRows());
  EXPECT_EQ(report->Value(L"Resultado"), L"completo");
}

INSTANTIATE_TEST_SUITE_P(Faults, RunRidesOut, testing::ValuesIn(kPassing),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Lasting failures: the run pauses on one box, Reintentar or Cancelar ---

struct Lasting {
  const char* name;
  const wchar_t* fault;          // at row kAt
  const wchar_t* whileBoxShows;  // put right before the box is answered (or nothing)
  int answer;                    // IDCANCEL ends the run, IDRETRY copies the row again
  const wchar_t* boxSays;        // a part of the box's text (or nothing to check)
};

const Lasting kLasting[] = {
    // The server is started again while the box shows only so that the run
    // can let its target folder go at its end.
    {"ServerKilledThenCancel", L"kill", L"start", IDCANCEL, nullptr},
    {"ServerKilledBackBeforeRetry", L"kill", L"start", IDRETRY, nullptr},
    // Frozen past the call's wait and the retries: the same one box.
    {"ServerFrozenLongerThanTheWaitThenCancel", L"freeze", nullptr, IDCANCEL, nullptr},
    {"TargetDiskFullThenCancel", L"fill-target", nullptr, IDCANCEL, L"espacio"},
    {"TargetDiskFreedBeforeRetry", L"fill-target", L"free-target", IDRETRY, L"espacio"},
};

class LastingFailure : public FaultRun, public testing::WithParamInterface<Lasting> {};

void PrintTo(const Lasting& l, std::ostream* os) { *os << l.name; }

TEST_P(LastingFailure, PausesOnOneBoxThatRetriesTheRowOrEndsTheRun) {
  const Lasting& c = GetParam();
  if (std::wstring(c.fault) == L"fill-target") {
    std::wstring why = TargetFileSystem();
    if (!why.empty()) GTEST_SKIP() << "no target disk to fill: " << core::ToUtf8(why);
  }
  Generate();
  RunBoxes boxes(c.answer, [&] {
    if (c.whileBoxShows) faults_.Fault(c.whileBoxShows);
  });
  At(kAt, [&] { Fault(c.fault); });
  std::vector<int> listed;
  std::optional<Report> report;
  ASSERT_NO_FATAL_FAILURE(Run(listed, report));
  // Disk full and cancelled: room again before anything else is looked at.
  if (!c.whileBoxShows) Fault(L"free-target");

  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, L"Error");
  if (c.boxSays) {
    EXPECT_NE(shown[0].text.find(c.boxSays), std::wstring::npos) << core::ToUtf8(shown[0].text);
  }
  const auto buttons = boxes.FirstButtons();
  EXPECT_EQ(buttons.count(IDRETRY) ? buttons.at(IDRETRY) : L"<none>", L"Reintentar");
  EXPECT_EQ(buttons.count(IDCANCEL) ? buttons.at(IDCANCEL) : L"<none>", L"Cancelar");
  if (c.answer == IDRETRY) {
    EXPECT_EQ(listed, AllRows()) << "the row tried again, and the rest after it";
    EXPECT_EQ(report->Value(L"Resultado"), L"completo");
  } else {
    EXPECT_EQ(listed, RowsBefore(kAt));
    std::wstring ended = report->Value(L"Resultado");
    EXPECT_NE(ended, L"completo");
    EXPECT_NE(ended.find(RowOfRun(kAt)), std::wstring::npos) << core::ToUtf8(ended);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, LastingFailure, testing::ValuesIn(kLasting),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The user stops a run whose call waits on a frozen server ---

TEST_F(FaultRun, StopWhileTheServerIsFrozenEndsTheRunAndTheWindowAnswersMeanwhile) {
  // This run's calls would wait far longer than the guard below lets the
  // server stay frozen: only a call given up at the user's stop ends the
  // run before the guard thaws the server.
  _wputenv(L"DAREVURA_ESPERA_SERVIDOR=600");
  Generate();  // the session, and its waits, are made here
  _wputenv(L"DAREVURA_ESPERA_SERVIDOR=3");
  RunBoxes boxes(IDCANCEL);
  std::optional<Later> press, guard;
  std::atomic<bool> answered{false}, found{false};
  std::chrono::steady_clock::time_point pressed, closed;
  At(kAt, [&] {
    Fault(L"freeze");
    guard.emplace(std::chrono::seconds(60), [this] { faults_.Fault(L"thaw"); });
    // While the copy waits: the progress window still answers, then the
    // user presses "Detener Proceso".
    press.emplace(std::chrono::seconds(1), [&] {
      HWND window = testsupport::FindTopWindow(L"Información del Proceso");
      HWND stop = testsupport::FindByName(window, L"BDetenerProceso");
      found = window && stop;
      DWORD_PTR result = 0;
      answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
      pressed = std::chrono::steady_clock::now();
      PostMessageW(stop, BM_CLICK, 0, 0);
      // When the stop showed: the progress window goes once the run has ended.
      for (int i = 0; i < 1000 && IsWindow(window) && IsWindowVisible(window); ++i) Sleep(10);
      closed = std::chrono::steady_clock::now();
    });
  });
  std::vector<int> listed;
  std::optional<Report> report;
  ASSERT_NO_FATAL_FAILURE(Run(listed, report));
  ASSERT_TRUE(press && guard) << "the run reached row " << kAt;
  EXPECT_FALSE(guard->CallOff()) << "the run waited for the server instead of stopping";
  press->Join();
  Fault(L"thaw");
  std::printf(
      "[ medido   ] de \"Detener Proceso\" a la ventana de progreso cerrada: %.2f s; al fin del "
      "clic (con la liberación de la carpeta): %.2f s\n",
      std::chrono::duration<double>(closed - pressed).count(),
      std::chrono::duration<double>(ended_ - pressed).count());
  EXPECT_TRUE(found) << "the progress window and its \"Detener Proceso\"";
  EXPECT_TRUE(answered) << "the progress window answered while the call waited";
  EXPECT_EQ(listed, RowsBefore(kAt));
  std::wstring ended = report->Value(L"Resultado");
  EXPECT_EQ(ended.rfind(L"detenido por el usuario", 0), 0u) << core::ToUtf8(ended);
}

// --- The database goes away under the server ---

const wchar_t* const kDatabaseFaults[] = {L"pg-restart", L"pg-terminate"};

class DatabaseFault : public FaultRun, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(DatabaseFault, DuringARunLosesAtMostOneRow) {
  Generate();
  RunBoxes boxes(IDRETRY);
  At(kAt, [&] { Fault(GetParam()); });
  std::vector<int> listed;
  std::optional<Report> report;
  ASSERT_NO_FATAL_FAILURE(Run(listed, report));
  EXPECT_LE(boxes.Boxes().size(), 1u);
  EXPECT_GE(listed.size(), rows_.size() - 1);
}

TEST_P(DatabaseFault, BeforeAGenerationTheNextGenerationHasEveryRow) {
  testsupport::MessageBoxWatcher boxes(IDOK);
  Fault(GetParam());
  SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
  try {
    Generate();  // the one the fault meets may fail
  } catch (const std::exception&) {
  }
  if (ds.Active()) ds.Close();
  Generate();
  EXPECT_EQ(ds.RecordCount(), static_cast<int>(rows_.size()));
  ds.Close();
}

INSTANTIATE_TEST_SUITE_P(Faults, DatabaseFault, testing::ValuesIn(kDatabaseFaults),
                         [](const auto& info) {
                           std::string name = core::ToUtf8(info.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// --- Two runs of one company at once ---

TEST_F(FaultRun, ASecondRunOfTheCompanyIsRefusedWhileTheFirstHoldsItsFolder) {
  Generate();
  RunBoxes boxes(IDCANCEL);
  const std::wstring seen = temp_ + L"-segunda.txt";
  DeleteFileW(seen.c_str());
  std::wstring why = L"the second run was not started";
  DWORD code = 1;
  // The first run holds its folder, halfway through; the second runs in a
  // process of its own, to its end.
  At(kAt, [&] { why = RunThisProgram(kHelperCase, L"\"--visto=" + seen + L"\"", code); });
  std::vector<int> listed;
  std::optional<Report> report;
  ASSERT_NO_FATAL_FAILURE(Run(listed, report));

  ASSERT_EQ(core::ToUtf8(why), "");
  EXPECT_EQ(code, 0u) << "the second run's case failed";
  std::vector<std::wstring> lines;
  std::wstringstream text(core::FromUtf8(ReadBytes(seen)));
  for (std::wstring line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << core::ToUtf8(text.str());
  EXPECT_EQ(lines[0], L"archivos 0") << "the second run wrote no import file";
  ASSERT_EQ(lines[1].rfind(L"caja ", 0), 0u) << core::ToUtf8(lines[1]);
  const std::wstring box = lines[1].substr(lines[1].find(L'\t') + 1);
  EXPECT_EQ(box.rfind(L"La carpeta", 0), 0u) << core::ToUtf8(box);
  EXPECT_NE(box.find(L"está en uso por otra integración"), std::wstring::npos) << core::ToUtf8(box);
  DeleteFileW(seen.c_str());

  for (auto& b : boxes.Boxes()) ADD_FAILURE() << "a box in the first run: " << core::ToUtf8(b.text);
  EXPECT_EQ(listed, AllRows());
  EXPECT_EQ(report->Value(L"Resultado"), L"completo");
}

// The second run of the case above, in a process of its own: writes to the
// file named by --visto= the number of import files it left ("archivos N")
// and one line per box ("caja CAPTION<TAB>TEXT", line breaks as " / ").
TEST_F(FaultRun, DISABLED_SecondRunWhileTheFolderIsHeld) {
  const std::wstring seen = Argument(L"--visto");
  ASSERT_FALSE(seen.empty()) << "--visto=FILE names where to write what the run saw";
  Generate();
  std::vector<testsupport::BoxRecord> shown;
  {
    // Cancelar where the box offers it, so that a refusal is not retried.
    testsupport::MessageBoxWatcher boxes(IDCANCEL);
    ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
    shown = boxes.Boxes();
  }
  std::wstring out = L"archivos " + std::to_wstring(ImportFiles().size()) + L"\n";
  for (auto& b : shown) {
    std::wstring t = b.text;
    for (size_t at; (at = t.find(L'\n')) != std::wstring::npos;) t.replace(at, 1, L" / ");
    out += L"caja " + b.caption + L"\t" + t + L"\n";
  }
  std::ofstream(fs::path(seen), std::ios::binary) << core::ToUtf8(out);
}

}  // namespace
