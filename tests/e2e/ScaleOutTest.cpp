// "Procesar Integración" and "&Generar Data" through HAProxy in front of two
// server instances on one PostgreSQL (scale-fixture): an instance killed or
// drained at a known row of a run, the instance answering a generation lost
// mid-answer, sign-on failures at both instances holding a login back at the
// balancer, and a target folder held through one instance refusing a run
// through the other. Whatever happens, the import file holds whole lines
// only and every line's document is in the target folder whole.
#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "hostforms/Ugnproce.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/Threads.h"
#include "testsupport/Windows.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::wstring>>;

const std::wstring kBase = L"D:\\Docs\\Empresa1";
constexpr int kAt = 5;  // the row at which an instance goes
const wchar_t kHelperCase[] = L"ScaleRun.DISABLED_RunThroughInstanceB";

using e2e::FileLines;
using e2e::ReadBytes;

// The value of the report's "Key: value" line.
std::wstring ReportValue(const std::wstring& path, const std::wstring& key) {
  for (const std::string& raw : FileLines(ReadBytes(path))) {
    const std::wstring line = module::FromAnsi(raw);
    if (line.rfind(key + L": ", 0) == 0) return line.substr(key.size() + 2);
  }
  return L"<no " + key + L">";
}

using e2e::Argument;
using e2e::RunThisProgram;

class ScaleRun : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!_wgetenv(L"DAREVURA_ESPERA_SERVIDOR")) _wputenv(L"DAREVURA_ESPERA_SERVIDOR=3");
    if (!_wgetenv(L"DAREVURA_REINTENTOS_SERVIDOR")) _wputenv(L"DAREVURA_REINTENTOS_SERVIDOR=4");
  }

  void SetUp() override {
    const std::wstring skip = core::Trim(server_.ReadText(L"haproxy.skip"));
    if (!skip.empty()) GTEST_SKIP() << core::ToUtf8(skip);
    ASSERT_TRUE(server_.Available()) << core::ToUtf8(server_.Why());
    if (!HelperRun()) Restore();
    temp_ = server_.Artifact(L"temp-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(fs::path(temp_));
    fs::create_directories(fs::path(temp_));
    SetEnvironmentVariableW(L"TEMP", temp_.c_str());
    rows_ = server_.ExpectedRows(L"rows-1-2024-03.tsv");
    ASSERT_GT(rows_.size(), static_cast<size_t>(kAt + 5));
    SignOn();
    module::CrearFormas();
    form_ = FrmGnGpiob;
    form_->AbrirArchivo = [](HWND, const std::wstring&) {};
    form_->Show();
  }

  void TearDown() override {
    module::Unload();
    if (!HelperRun()) Restore();
  }

  // Both instances up and no folder held by a run that could not let it go.
  void Restore() {
    faults_.Fault(L"start a");
    faults_.Fault(L"start b");
    faults_.Fault(L"clear-leases");
  }

  static bool HelperRun() { return !Argument(L"--visto").empty(); }

  // The sign-on globals for the balancer, or for one instance straight
  // ("a" or "b").
  void SignOn(const std::wstring& instance = L"") {
    server_.SignOn(L"1");
    if (!instance.empty())
      gStParSrv = L"127.0.0.1:" + core::Trim(server_.ReadText(L"port-" + instance));
  }

  // Loads the rows of March as "&Generar Data" does, without the calendars;
  // signOn false keeps the sign-on globals as they are.
  void Generate(const std::wstring& instance = L"", bool signOn = true) {
    if (signOn) SignOn(instance);
    SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
    ds.ParamByName(L"P_COD_EMPR").SetAsSmallInt(1);
    ds.ParamByName(L"P_FEC_INIC").SetValue(L"20240301");
    ds.ParamByName(L"P_FEC_FINA").SetValue(L"20240331");
    ds.Open();
    form_->SpdBttnProcesar.SetEnabled(true);
  }

  void At(int row, std::function<void()> action) {
    form_->AntesDeCopiar = [row, action = std::move(action)](int r) {
      if (r == row) action();
    };
  }

  void Fault(const std::wstring& verb) { EXPECT_EQ(core::ToUtf8(faults_.Fault(verb)), ""); }

  std::wstring Stored(const std::wstring& rest) const {
    return server_.Folder() + L"\\storage\\empresa1\\" + rest;
  }

  std::vector<std::wstring> ImportFiles() const {
    std::vector<std::wstring> found;
    for (auto& e : fs::directory_iterator(fs::path(temp_)))
      if (e.path().extension() == ".TXT") found.push_back(e.path().wstring());
    return found;
  }

  // Runs "Procesar Integración": the rows (1-based) with a line in the
  // import file, after checking that every line is a row's, in order, with
  // its document copied whole; and the report's "Resultado".
  void Run(std::vector<int>& listed, std::wstring& result) {
    ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
    std::vector<std::wstring> files = ImportFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string raw = ReadBytes(files[0]);
    if (!raw.empty()) {
      EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n") << "a partial line at the end";
    }
    size_t next = 0;
    for (const std::string& line : FileLines(raw)) {
      while (next < rows_.size() && module::ToAnsi(e2e::ExpectedLine(rows_[next], kBase)) != line)
        ++next;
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
    result = ReportValue(module::RunReport::NameBeside(files[0]), L"Resultado");
  }

  std::vector<int> AllRows() const {
    std::vector<int> rows(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r) rows[r] = static_cast<int>(r + 1);
    return rows;
  }

  e2e::Server& server_ = e2e::Server::Get();
  e2e::FaultControl faults_{server_.Folder()};
  TFrmGnGpiob* form_ = nullptr;
  std::wstring temp_;
  Rows rows_;
};

// --- An instance lost at a known row: the other one carries the run on ---

struct Lost {
  const char* name;
  const wchar_t* fault;  // at row kAt, on the instance that answered row kAt - 1
};

const Lost kLost[] = {
    {"InstanceKilled", L"kill last"},
    {"InstanceDrained", L"drain last"},
};

class InstanceLost : public ScaleRun, public testing::WithParamInterface<Lost> {};

void PrintTo(const Lost& l, std::ostream* os) { *os << l.name; }

TEST_P(InstanceLost, NoBoxAndEveryRowHasItsLineAndCopy) {
  Generate();
  testsupport::MessageBoxWatcher boxes(IDCANCEL);
  At(kAt, [&] { Fault(GetParam().fault); });
  std::vector<int> listed;
  std::wstring result;
  ASSERT_NO_FATAL_FAILURE(Run(listed, result));
  for (auto& b : boxes.Boxes()) ADD_FAILURE() << "a box: " << core::ToUtf8(b.text);
  EXPECT_EQ(listed, AllRows());
  EXPECT_EQ(result, L"completo");
}

INSTANTIATE_TEST_SUITE_P(Balanced, InstanceLost, testing::ValuesIn(kLost),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The instance answering a generation lost mid-answer ---

// The answer is cut after its first 6,000 bytes (its rows have begun) by
// the relay between HAProxy and the instance answering it, as if that
// instance had died there: the generation asks again, whole, and shows every
// row once. This rests on the module asking again for a streamed answer cut
// part-way; a module that does not fails here with "el servidor cerró la
// conexión".
TEST_F(ScaleRun, GenerationWhoseInstanceIsLostMidAnswerHasEveryRowOnce) {
  testsupport::MessageBoxWatcher boxes(IDOK);
  Fault(L"cut 6000");
  Generate();
  const std::wstring cutA = core::Trim(server_.ReadText(L"cut.arm.a"));
  const std::wstring cutB = core::Trim(server_.ReadText(L"cut.arm.b"));
  EXPECT_TRUE(!cutA.empty() || !cutB.empty()) << "no answer was cut: the case proves nothing";
  SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
  EXPECT_EQ(ds.RecordCount(), static_cast<int>(rows_.size()));
  ASSERT_EQ(form_->DBGrid1.RowCount(), static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
    for (int c = 0; c < 14; ++c)
      ASSERT_EQ(form_->DBGrid1.CellText(r, c), rows_[r][c]) << "row " << r << " column " << c;
  for (auto& b : boxes.Boxes()) ADD_FAILURE() << "a box: " << core::ToUtf8(b.text);
}

// --- The sign-on throttle, one count for both instances ---

// The fixture lets a login fail three times before it holds it back: two
// failures at instance A and one at B hold "retenida" back at the balancer
// too, even with its right password.
TEST_F(ScaleRun, SignOnFailuresAtBothInstancesHoldTheLoginBackThroughTheBalancer) {
  // The error of one generation as "retenida" with `password` at
  // `instance` (empty: through the balancer), or empty.
  const auto generationError = [&](const std::wstring& instance, const std::wstring& password) {
    SignOn(instance);
    gStParUsu = L"retenida";
    gStParPas = password;
    try {
      Generate(instance, false);
    } catch (const std::exception& e) {
      return core::FromUtf8(e.what());
    }
    DtmGnGpiob->SClntDtStInfoBase.Close();
    return std::wstring();
  };
  for (const wchar_t* instance : {L"a", L"a", L"b"}) {
    const std::wstring why = generationError(instance, L"mala");
    EXPECT_FALSE(why.empty()) << "a wrong password at instance " << core::ToUtf8(instance);
    EXPECT_EQ(why.find(L"Demasiados"), std::wstring::npos) << core::ToUtf8(why);
  }
  const std::wstring held = generationError(L"", server_.Password());
  EXPECT_NE(held.find(L"Demasiados intentos fallidos"), std::wstring::npos) << core::ToUtf8(held);
}

// --- One company's target folder, held through one instance ---

TEST_F(ScaleRun, ARunThroughInstanceBIsRefusedWhileARunThroughAHoldsTheFolder) {
  Generate(L"a");
  testsupport::MessageBoxWatcher boxes(IDCANCEL);
  const std::wstring seen = temp_ + L"-segunda.txt";
  DeleteFileW(seen.c_str());
  std::wstring why = L"the second run was not started";
  DWORD code = 1;
  At(kAt, [&] { why = RunThisProgram(kHelperCase, L"\"--visto=" + seen + L"\"", code); });
  std::vector<int> listed;
  std::wstring result;
  ASSERT_NO_FATAL_FAILURE(Run(listed, result));

  ASSERT_EQ(core::ToUtf8(why), "");
  EXPECT_EQ(code, 0u) << "the second run's case failed";
  std::vector<std::wstring> lines;
  std::wstringstream text(core::FromUtf8(ReadBytes(seen)));
  for (std::wstring line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << core::ToUtf8(text.str());
  EXPECT_EQ(lines[0], L"archivos 0") << "the second run wrote no import file";
  ASSERT_EQ(lines[1].rfind(L"caja ", 0), 0u) << core::ToUtf8(lines[1]);
  EXPECT_NE(lines[1].find(L"está en uso por otra integración"), std::wstring::npos)
      << core::ToUtf8(lines[1]);
  DeleteFileW(seen.c_str());
  for (auto& b : boxes.Boxes()) ADD_FAILURE() << "a box in the first run: " << core::ToUtf8(b.text);
  EXPECT_EQ(listed, AllRows());
  EXPECT_EQ(result, L"completo");
}

// The second run of the case above, in a process of its own and straight to
// instance B: writes to the file named by --visto= the number of import
// files it left ("archivos N") and one line per box ("caja CAPTION<TAB>TEXT").
TEST_F(ScaleRun, DISABLED_RunThroughInstanceB) {
  const std::wstring seen = Argument(L"--visto");
  ASSERT_FALSE(seen.empty()) << "--visto=FILE names where to write what the run saw";
  Generate(L"b");
  std::vector<testsupport::BoxRecord> shown;
  {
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
