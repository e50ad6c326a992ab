// The import-file line of a row, built from rows that the real server
// answers for a company whose documents were made for these cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DArEvura.h"
#include "DGnGpiob.h"
#include "E2eServer.h"
#include "UGnGpiob.h"
#include "core/FormatSettings.h"
#include "core/Text.h"
#include "hostforms/Ugnproce.h"

// Forwards to the form's own line builder, separator choice and base path, so a test can set the
// path and read one line without running the whole process.
class TFrmGnGpiobProbe {
public:
  static std::wstring Linea(const TFrmGnGpiob& f) { return f.LineaPlano(); }
  static std::wstring Separador(const TFrmGnGpiob& f) { return f.Separador(); }
  static void SetPathBase(TFrmGnGpiob& f, std::wstring p) { f.FPathBase = std::move(p); }
};

namespace {

using P = TFrmGnGpiobProbe;

class ImportLine : public testing::Test {
protected:
  void SetUp() override {
    auto& server = e2e::Server::Get();
    ASSERT_TRUE(server.Available()) << core::ToUtf8(server.Why());
    server.SignOn(L"5");
    // The form and the data module are reached through globals, which are read only after this
    // call.
    module::CrearFormas();
    form_ = FrmGnGpiob;
    SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
    ds.ParamByName(L"P_COD_EMPR").SetAsSmallInt(5);
    ds.ParamByName(L"P_FEC_INIC").SetValue(L"20240601");
    ds.ParamByName(L"P_FEC_FINA").SetValue(L"20240601");
    ds.Open();
    // The tests pick rows by position, 0 to 5, so another count stops the test here, before a line
    // is compared with the wrong document.
    ASSERT_EQ(ds.RecordCount(), 6);
    P::SetPathBase(*form_, L"G:\\Lineas");
  }
  void TearDown() override {
    // The settings are shared by the whole process. Without this, the decimal comma set by the
    // fraction test would carry over into later tests.
    core::GetFormatSettings() = saved_;
    module::Unload();
  }

  // Takes a zero-based position in the answer's order: row 2 is First and then two Next. The line
  // is built from whichever record is current, so the dataset has to be moved before the form is
  // asked.
  std::wstring LineOfRow(int row) {
    SClientDataSet& ds = DtmGnGpiob->SClntDtStInfoBase;
    ds.First();
    for (int i = 0; i < row; ++i) ds.Next();
    return P::Linea(*form_);
  }

  TFrmGnGpiob* form_ = nullptr;
  // Copied when the fixture is constructed, before SetUp or a test body can change the settings.
  core::FormatSettings saved_ = core::GetFormatSettings();
};

// Index -1 stands for no selection and gives an empty separator, so the twelve values run
// together: "CONTRATO" "1" "12345678" becomes CONTRATO112345678.
TEST_F(ImportLine, EachSeparatorAndNoSelection) {
  struct Case {
    int index;
    const wchar_t* separator;
  } cases[] = {{0, L","}, {1, L";"}, {2, L"\t"}, {-1, L""}};
  for (auto c : cases) {
    form_->RdGrpSeparador.SetItemIndex(c.index);
    EXPECT_EQ(P::Separador(*form_), c.separator);
    std::wstring s = c.separator;
    std::wstring want = L"CONTRATO" + s + L"1" + s + L"12345678" + s + L"Pérez" + s + L"Gómez" + s +
                        L"Ana" + s + L"María" + s + L"2024-06-01" + s + L"CTR" + s + L"S" + s +
                        L"G:\\Lineas\\Integracion\\Empleados\\1\\Contrato.pdf" + s + L"1";
    EXPECT_EQ(LineOfRow(0), want) << c.index;
  }
}

// The separator is left as the form opens with it. Twelve values need eleven separators, with none
// before the first or after the last.
TEST_F(ImportLine, DefaultChoiceGivesElevenSemicolonsAndNoneAtTheEnds) {
  std::wstring line = LineOfRow(0);
  EXPECT_EQ(std::count(line.begin(), line.end(), L';'), 11);
  EXPECT_NE(line.front(), L';');
  EXPECT_NE(line.back(), L';');
}

TEST_F(ImportLine, TableOfRows) {
  struct Case {
    int row;
    const wchar_t* line;
  } cases[] = {
      // A null identification: two separators in a row; null texts are empty.
      {1,
       L"CEDULA;2;;Núñez;;José;;2024-06-01;;N;G:\\Lineas\\Integracion\\Empleados\\2\\Cedula.tif;2"},
      // Padded values lose their blanks at the ends only.
      {2,
       L"RRHH;1;987654321;Peña;de la Cruz;Iñigo;Luis;2024-06-01;HV;S;"
       L"G:\\Lineas\\Integracion\\Empleados\\3\\Hoja.pdf;1"},
      // Fifteen digits, no decimal part and no exponent.
      {3,
       L"CERTIFICADO;3;123456789012345;Largo;Número;Quince;Dígitos;2024-06-01;CRT;N;"
       L"G:\\Lineas\\Integracion\\Empleados\\4\\Cert.jpg;3"},
      // A value holding the separator is written unchanged.
      {5,
       L"VARIOS;1;42;Coma,Punto;Tab\tDentro;Otro;Valor;Raro;2024-06-01;VAR;S;"
       L"G:\\Lineas\\Integracion\\Empleados\\6\\Varios.pdf;1"},
  };
  for (auto c : cases) EXPECT_EQ(LineOfRow(c.row), c.line) << c.row;
}

// Tab is chosen as separator so that the comma in 1234,5 can only come from the decimal setting.
TEST_F(ImportLine, FractionUsesTheUsersDecimalSeparator) {
  core::GetFormatSettings().decimalSeparator = L',';
  form_->RdGrpSeparador.SetItemIndex(2);
  EXPECT_EQ(LineOfRow(4),
            L"OTRO\t4\t1234,5\tFracción\tDecimal\tUno\tDos\t2024-06-01\tOTR\tN\t"
            L"G:\\Lineas\\Integracion\\Empleados\\5\\Otro.pdf\t1");
}

// The base path is joined as given, with a backslash always added before Integracion.
TEST_F(ImportLine, BasePathWithATrailingBackslashGivesTwo) {
  P::SetPathBase(*form_, L"F:\\Docs\\");
  std::wstring line = LineOfRow(0);
  EXPECT_NE(line.find(L";F:\\Docs\\\\Integracion\\Empleados\\1\\Contrato.pdf;"), std::wstring::npos)
      << core::ToUtf8(line);
}

}  // namespace
