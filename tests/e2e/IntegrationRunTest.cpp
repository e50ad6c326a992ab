// "Procesar Integración" end to end: the base path check and cleaning, one
// copy and one import-file line per row, the progress window, and the file
// handed to the user at the end, against the real application server.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DArEvura.h"
#include "DGnGpiob.h"
#include "E2eServer.h"
#include "UGnGpiob.h"
#include "UINFOP50.h"
#include "gui/Exception.h"
#include "gui/Text.h"
#include "hostforms/Ugnproce.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/Windows.h"

namespace {

std::vector<std::string> FileLines(const std::wstring& path, std::string* raw = nullptr) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (raw) *raw = s.str();
  std::vector<std::string> lines;
  std::string text = s.str(), line;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

class IntegrationRun : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Available()) << gui::ToUtf8(server_.Why());
    temp_ = server_.Artifact(L"temp-" + std::to_wstring(GetCurrentProcessId()));
    CreateDirectoryW(temp_.c_str(), nullptr);
    SetEnvironmentVariableW(L"TEMP", temp_.c_str());
    server_.SignOn(L"1");
    module::CrearFormas();
    form_ = FrmGnGpiob;
    form_->AbrirArchivo = [this](HWND, const std::wstring& file) { opened_.push_back(file); };
    form_->Show();
  }
  void TearDown() override { module::Unload(); }

  // Loads the rows of a range as "&Generar Data" does, without the calendars.
  void Generate(const wchar_t* from, const wchar_t* to) {
    SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
    ds.ParamByName(L"P_COD_EMPR").SetAsSmallInt(1);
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

  std::wstring Stored(const std::wstring& rest) const {
    return server_.Folder() + L"\\storage\\empresa1\\" + rest;
  }

  e2e::Server& server_ = e2e::Server::Get();
  TFrmGnGpiob* form_ = nullptr;
  std::wstring temp_;
  std::vector<std::wstring> opened_;
};

TEST_F(IntegrationRun, CopiesEveryRowAndWritesOneLineEach) {
  auto rows = server_.ExpectedRows(L"rows-1-2024-03.tsv");
  ASSERT_GT(rows.size(), 2u);
  Generate(L"20240301", L"20240331");
  testsupport::MessageBoxWatcher boxes;
  ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? gui::ToUtf8(boxes.Boxes()[0].text) : "");

  ASSERT_EQ(opened_.size(), 1u);
  const std::wstring& file = opened_[0];
  EXPECT_EQ(file.rfind(temp_ + L"\\ArchivoPlanoOnBase_", 0), 0u) << gui::ToUtf8(file);
  EXPECT_EQ(file.substr(file.size() - 4), L".TXT");
  std::string raw;
  auto lines = FileLines(file, &raw);
  ASSERT_EQ(lines.size(), rows.size());
  EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    std::wstring ruta = gui::Trim(rows[i][12]);
    std::wstring target = L"D:\\Docs\\Empresa1\\Integracion\\" + ruta;
    EXPECT_NE(lines[i].find(gui::ToUtf8(target)), std::string::npos) << lines[i];
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Stored(L"Integracion\\" + ruta))));
  }
  EXPECT_FALSE(DtmGnGpiob->SClntDtStInfoBase.Active()) << "the run closes the rows";
  EXPECT_FALSE(form_->SpdBttnProcesar.Enabled());
  EXPECT_TRUE(form_->FirstSwitchedControl().Enabled());
  EXPECT_FALSE(form_->SecondSwitchedControl().Enabled());
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:D:\\Docs\\Empresa1\\Integracion\\");
  EXPECT_FALSE(ProgressWindowLeft());
}

TEST_F(IntegrationRun, ARowWhoseCopyFailsGetsNoLineAndTheRunGoesOn) {
  auto rows = server_.ExpectedRows(L"rows-1-2024-03.tsv");
  ASSERT_GT(rows.size(), 2u);
  // The second row's document goes missing from the store, and comes back
  // after the test: the other runs of the month copy it.
  const std::filesystem::path document(Stored(gui::Trim(rows[1][7]) + L"\\" + gui::Trim(rows[1][8])));
  const std::filesystem::path aside = document.string() + ".aparte";
  std::filesystem::rename(document, aside);
  struct PutBack {
    const std::filesystem::path &from, &to;
    ~PutBack() { std::filesystem::rename(from, to); }
  } putBack{aside, document};
  Generate(L"20240301", L"20240331");
  testsupport::MessageBoxWatcher boxes;
  ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, L"Error");
  ASSERT_EQ(opened_.size(), 1u);
  auto lines = FileLines(opened_[0]);
  ASSERT_EQ(lines.size(), rows.size() - 1);
  EXPECT_NE(lines[0].find(gui::ToUtf8(gui::Trim(rows[0][12]))), std::string::npos);
  EXPECT_NE(lines[1].find(gui::ToUtf8(gui::Trim(rows[2][12]))), std::string::npos);
}

TEST_F(IntegrationRun, WithNoRowsOnlyTheRowsAreClosed) {
  Generate(L"20300101", L"20300131");
  testsupport::MessageBoxWatcher boxes;
  ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_TRUE(opened_.empty());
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
    Generate(L"20240401", L"20240430");
    const int rows = ds.RecordCount();
    ASSERT_GT(rows, 2);
    ASSERT_EQ(form_->DBGrid1.RowCount(), rows);
    bool heldAtTheEnd = false;
    form_->AbrirArchivo = [&](HWND, const std::wstring&) {
      heldAtTheEnd = ds.ControlsDisabled();
      if (failing) throw gui::Exception(L"no se pudo abrir el archivo");
    };
    testsupport::MessageBoxWatcher boxes;
    ASSERT_TRUE(testsupport::Click(form_->SpdBttnProcesar.Handle()));
    EXPECT_TRUE(heldAtTheEnd);
    EXPECT_FALSE(ds.ControlsDisabled());
    ASSERT_EQ(boxes.Count(), failing ? 1u : 0u);
    if (failing) EXPECT_EQ(boxes.Boxes()[0].text, L"no se pudo abrir el archivo");
    ds.Close();
    EXPECT_EQ(form_->DBGrid1.RowCount(), 0);
    Generate(L"20240401", L"20240430");
    EXPECT_EQ(form_->DBGrid1.RowCount(), rows);
    ds.Close();
  }
}

}  // namespace
