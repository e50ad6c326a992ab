// The generation form's server commands against the real application
// server: the base path check with its cleaning, and document copies.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DArEvura.h"
#include "E2eServer.h"
#include "UGnGpiob.h"
#include "core/Text.h"
#include "hostforms/Ugnproce.h"
#include "testsupport/MessageBoxWatcher.h"

// Forwards to the form's own members, so a test runs the base path check or one copy by itself,
// without a click on the form.
class TFrmGnGpiobProbe {
public:
  static bool Verificar(TFrmGnGpiob& f) { return f.VerificarRutaBase(); }
  static bool Copiar(TFrmGnGpiob& f, const std::wstring& s, const std::wstring& t) {
    // New for each call, so nothing kept in it passes from one copy to the next.
    module::CopyQuestions questions;
    return f.CopiarArchivoDestino(f.FPathBase, s, t, questions).kind ==
           module::CopyOutcome::Kind::Done;
  }
  static const std::wstring& PathBase(TFrmGnGpiob& f) { return f.FPathBase; }
};

namespace {

using P = TFrmGnGpiobProbe;

bool FileExists(const std::wstring& path) {
  // True for a folder too: it asks only whether the path's attributes can be read.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ServerCommandsE2e : public testing::Test {
protected:
  // The form pointer is taken only after CrearFormas. A failed ASSERT here skips the rest of SetUp
  // and the test body, yet TearDown still calls Unload.
  void SetUp() override {
    ASSERT_TRUE(server_.Available()) << core::ToUtf8(server_.Why());
    server_.SignOn(L"1");
    module::CrearFormas();
    form_ = FrmGnGpiob;
  }
  void TearDown() override { module::Unload(); }

  // Where the server keeps company 1's target folder.
  std::wstring StoredTarget(const std::wstring& rest) {
    // The tests look at this folder on disk, so a copy is proved by its file and not only by
    // Copiar's answer.
    return server_.Folder() + L"\\storage\\empresa1\\Integracion\\" + rest;
  }

  e2e::Server& server_ = e2e::Server::Get();
  TFrmGnGpiob* form_ = nullptr;
};

TEST_F(ServerCommandsE2e, CheckCleanAndCopyADocument) {
  auto rows = server_.ExpectedRows(L"rows-1-2024.tsv");
  ASSERT_FALSE(rows.empty());
  const auto& row = rows[0];
  // Columns 7 and 8 give the source's folder and file under the base path, column 12 the copy's
  // place under Integracion.
  std::wstring node = core::Trim(row[7]), child = core::Trim(row[8]), ruta = core::Trim(row[12]);
  testsupport::MessageBoxWatcher boxes;
  ASSERT_TRUE(P::Verificar(*form_));
  EXPECT_EQ(P::PathBase(*form_), L"D:\\Docs\\Empresa1");
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:D:\\Docs\\Empresa1\\Integracion\\");
  std::wstring base = P::PathBase(*form_);
  EXPECT_TRUE(
      P::Copiar(*form_, base + L"\\" + node + L"\\" + child, base + L"\\Integracion\\" + ruta));
  EXPECT_TRUE(FileExists(StoredTarget(ruta))) << core::ToUtf8(StoredTarget(ruta));
  EXPECT_EQ(boxes.Count(), 0u);

  // A new check cleans the target folder again.
  ASSERT_TRUE(P::Verificar(*form_));
  // The same file was seen after the copy above, so its absence now comes from the second check.
  EXPECT_FALSE(FileExists(StoredTarget(ruta)));
}

// Each a failure of its own document: its box lets the run go on or end.
TEST_F(ServerCommandsE2e, MissingSourceAndRefusedPathAreShownUnderError) {
  testsupport::MessageBoxWatcher boxes;
  ASSERT_TRUE(P::Verificar(*form_));
  std::wstring base = P::PathBase(*form_);
  EXPECT_FALSE(
      P::Copiar(*form_, base + L"\\no-existe\\tampoco", base + L"\\Integracion\\x\\copia.pdf"));
  EXPECT_FALSE(P::Copiar(*form_, base + L"\\..\\fuera", base + L"\\Integracion\\y.pdf"));
  // Both boxes must be there before seen[0] and seen[1] are read; they are expected in the order
  // of the two copies.
  ASSERT_TRUE(boxes.WaitForBoxes(2));
  auto seen = boxes.Boxes();
  EXPECT_EQ(seen[0].caption, L"Error");
  EXPECT_NE(seen[0].text.find(L"tampoco"), std::wstring::npos) << core::ToUtf8(seen[0].text);
  EXPECT_EQ(seen[1].caption, L"Error");
  EXPECT_NE(seen[1].text.find(L".."), std::wstring::npos) << core::ToUtf8(seen[1].text);
  for (const auto& box : seen) {
    EXPECT_EQ(box.buttons, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(box.checkBox, module::kNoMoreDocumentBoxes);
  }
}

TEST_F(ServerCommandsE2e, CompanyWithoutRightIsRefusedUnderError) {
  // Changed after SetUp has signed on with "1" and built the forms, so only the check meets
  // company 2.
  gStCodiEmpr = L"2";  // the e2e user has no right to company 2
  testsupport::MessageBoxWatcher boxes;
  EXPECT_FALSE(P::Verificar(*form_));
  ASSERT_TRUE(boxes.WaitForBoxes(1));
  EXPECT_EQ(boxes.Boxes()[0].caption, L"Error");
}

}  // namespace
