// The three server commands of the generation form against a scripted
// server object: what each sends, and what the user sees for every kind of
// answer.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DArEvura.h"
#include "ScriptedDispatch.h"
#include "UGnGpiob.h"
#include "core/Text.h"
#include "gui/Application.h"
#include "hostforms/Ugnproce.h"
#include "remote/ComPtr.h"
#include "testsupport/MessageBoxWatcher.h"

using testsupport::Answer;
using testsupport::ScriptedDispatch;
using testsupport::Value;

class TFrmGnGpiobProbe {
public:
  static bool Verificar(TFrmGnGpiob& f) { return f.VerificarRutaBase(); }
  static bool Limpiar(TFrmGnGpiob& f, const std::wstring& base) {
    return f.LimpiarRutaDestino(base);
  }
  static bool Copiar(TFrmGnGpiob& f, const std::wstring& b, const std::wstring& s,
                     const std::wstring& t) {
    return f.CopiarArchivoDestino(b, s, t);
  }
  static std::wstring& PathBase(TFrmGnGpiob& f) { return f.FPathBase; }
};

namespace {

using P = TFrmGnGpiobProbe;
using Values = std::vector<Value>;

Answer A(Value status, Values reply) { return Answer{status, reply}; }
Answer Failing(const std::wstring& text) {
  Answer a;
  a.failure = E_FAIL;
  a.failureText = text;
  return a;
}
Answer Loose() {
  Answer a;
  a.reply = {std::wstring(L"texto suelto")};
  a.replyIsArray = false;
  return a;
}

struct Box {
  std::wstring caption, text;
  UINT flags;
};

class ServerCommands : public testing::Test {
protected:
  void SetUp() override {
    gStCodiEmpr = L"7";
    module::CrearFormas();
    form_ = FrmGnGpiob;
    form_->DCOMCnction.ReplaceAppServer(remote::ComPtr<IDispatch>::Borrow(&server_));
    gui::GetApplication().OnMessageBox = [this](const std::wstring& text,
                                                const std::wstring& caption, UINT flags) {
      boxes_.push_back({caption, text, flags});
    };
  }
  void TearDown() override {
    gui::GetApplication().OnMessageBox = nullptr;
    module::Unload();
  }

  void Answers(std::vector<Answer> answers) {
    for (auto& a : answers) server_.answers.push_back(a);
  }

  ScriptedDispatch server_;
  TFrmGnGpiob* form_ = nullptr;
  std::vector<Box> boxes_;
  testsupport::MessageBoxWatcher watcher_;
};

const std::wstring kVerify = L"VeriFyPathOnDataBase";
const std::wstring kClean = L"CleanFilesOnTargetPath";
const std::wstring kCopy = L"CopyFilesOnTargetPath";
const UINT kFlags = MB_OK | MB_ICONERROR;

TEST_F(ServerCommands, SuccessfulCheckSendsTheCompanyCleansAndExtendsTheLabel) {
  gStCodiEmpr = L"007";
  Answers({A(0, {kVerify, true, std::wstring(L"D:\\Docs")}), A(0, {kClean, true, L""})});
  EXPECT_TRUE(P::Verificar(*form_));
  ASSERT_EQ(server_.requests.size(), 2u);
  EXPECT_EQ(server_.requests[0], (Values{kVerify, int32_t{7}}));
  EXPECT_EQ(server_.requests[1], (Values{kClean, std::wstring(L"D:\\Docs\\Integracion")}));
  EXPECT_EQ(P::PathBase(*form_), L"D:\\Docs");
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:D:\\Docs\\Integracion\\");
  EXPECT_TRUE(boxes_.empty());

  Answers({A(0, {kVerify, true, std::wstring(L"D:\\Docs")}), A(0, {kClean, true, L""})});
  EXPECT_TRUE(P::Verificar(*form_));
  EXPECT_EQ(form_->LblPathBase.Caption(),
            L"Path Base:D:\\Docs\\Integracion\\D:\\Docs\\Integracion\\");
}

TEST_F(ServerCommands, CompanyCodeTravelsAsA32BitInteger) {
  Answers({A(0, {kVerify, false, std::wstring(L"sin ruta")})});
  P::Verificar(*form_);
  ASSERT_EQ(server_.requestTypes.size(), 2u);
  EXPECT_EQ(server_.requestTypes[0], VT_BSTR);
  EXPECT_EQ(server_.requestTypes[1], VT_I4);
}

TEST_F(ServerCommands, BasePathWithATrailingBackslashIsUsedAsItIs) {
  Answers({A(0, {kVerify, true, std::wstring(L"D:\\Docs\\")}), A(0, {kClean, true, L""})});
  EXPECT_TRUE(P::Verificar(*form_));
  EXPECT_EQ(server_.requests[1][1], Value(std::wstring(L"D:\\Docs\\\\Integracion")));
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:D:\\Docs\\\\Integracion\\");
}

TEST_F(ServerCommands, StatusesOtherThanOneAreNoFailure) {
  for (int32_t status : {0, 2, -1}) {
    Answers({A(status, {kCopy, true, L""})});
    EXPECT_TRUE(P::Copiar(*form_, L"D:\\Docs", L"D:\\Docs\\n\\c", L"D:\\Docs\\Integracion\\x"))
        << status;
  }
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(server_.requests.back(),
            (Values{kCopy, std::wstring(L"D:\\Docs\\Integracion"), std::wstring(L"D:\\Docs\\n\\c"),
                    std::wstring(L"D:\\Docs\\Integracion\\x")}));
}

struct FailureRow {
  const char* name;
  int operation;  // 0 verify, 1 clean, 2 copy
  std::vector<Answer> answers;
  std::wstring caption, text;  // the one box the user sees; empty caption: none
};

class ServerCommandFailures : public ServerCommands,
                              public testing::WithParamInterface<FailureRow> {};

TEST_P(ServerCommandFailures, ShowOneBoxAndAnswerFalse) {
  const FailureRow& row = GetParam();
  Answers(row.answers);
  bool result = row.operation == 0   ? P::Verificar(*form_)
                : row.operation == 1 ? P::Limpiar(*form_, L"D:\\Docs")
                                     : P::Copiar(*form_, L"D:\\Docs", L"s", L"t");
  EXPECT_FALSE(result);
  if (row.caption.empty()) {
    EXPECT_TRUE(boxes_.empty());
  } else {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, row.caption);
    EXPECT_EQ(boxes_[0].text, row.text);
    EXPECT_EQ(boxes_[0].flags, kFlags);
  }
  EXPECT_TRUE(watcher_.WaitForBoxes(boxes_.size()));
}

// A table, a row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ServerCommandFailures,
    testing::Values(
        FailureRow{"VerifyCallFails", 0, {Failing(L"El servidor no responde")}, L"Error",
                   L"El servidor no responde"},
        FailureRow{"VerifyReplyNotAnArray", 0, {Loose()}, L"Error",
                   L"La respuesta del servidor no es un arreglo"},
        FailureRow{"VerifyReplyTooShort", 0, {A(0, {kVerify, true})}, L"Error",
                   L"La respuesta del servidor no tiene el elemento 2"},
        FailureRow{"VerifyFlagOfWrongType", 0, {A(0, {kVerify, std::wstring(L"quizá"), L"x"})},
                   L"Error",
                   L"El elemento 1 de la respuesta del servidor no se puede leer como valor lógico"},
        FailureRow{"VerifyStatusOne", 0, {A(1, {std::wstring(L"Empresa sin ruta"), L"otro", L""})},
                   L"Error", L"Empresa sin ruta"},
        FailureRow{"VerifyFlagFalse", 0, {A(0, {kVerify, false, std::wstring(L"No hay ruta base")})},
                   L"Información", L"No hay ruta base"},
        FailureRow{"VerifyThenCleaningRefused", 0,
                   {A(0, {kVerify, true, std::wstring(L"D:\\Docs")}),
                    A(0, {kClean, false, std::wstring(L"Carpeta bloqueada")})},
                   L"Error", L"Carpeta bloqueada"},
        FailureRow{"VerifyThenCleaningStatusOne", 0,
                   {A(0, {kVerify, true, std::wstring(L"D:\\Docs")}),
                    A(1, {std::wstring(L"No se pudo limpiar"), L"", L""})},
                   L"Error", L"No se pudo limpiar"},
        FailureRow{"CleanCallFails", 1, {Failing(L"Conexión perdida")}, L"Error",
                   L"Conexión perdida"},
        FailureRow{"CleanStatusOne", 1, {A(1, {std::wstring(L"Ruta rechazada"), L"x", L""})},
                   L"Error", L"Ruta rechazada"},
        FailureRow{"CopyCallFails", 2, {Failing(L"Conexión perdida")}, L"Error",
                   L"Conexión perdida"},
        FailureRow{"CopyStatusOneShowsElementOne", 2,
                   {A(1, {std::wstring(L"elemento cero"), std::wstring(L"elemento uno"), L""})},
                   L"Error", L"elemento uno"},
        FailureRow{"CopyFlagFalseShowsElementTwo", 2,
                   {A(0, {kCopy, false, std::wstring(L"No existe el documento C1")})}, L"Error",
                   L"No existe el documento C1"},
        FailureRow{"CopyReplyNotAnArray", 2, {Loose()}, L"Error",
                   L"La respuesta del servidor no es un arreglo"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A company code is a decimal integer: hexadecimal forms are refused as well,
// or "0x7" would be sent as company 7.
TEST_F(ServerCommands, CompanyCodeThatIsNoDecimalIntegerSendsNothing) {
  size_t expected = 0;
  for (const wchar_t* code : {L"7A", L"0x7", L"$1F"}) {
    gStCodiEmpr = code;
    EXPECT_FALSE(P::Verificar(*form_)) << core::ToUtf8(code);
    EXPECT_TRUE(server_.requests.empty()) << core::ToUtf8(code);
    ASSERT_EQ(boxes_.size(), ++expected) << core::ToUtf8(code);
    EXPECT_EQ(boxes_.back().caption, L"Error");
    EXPECT_EQ(boxes_.back().text, L"'" + std::wstring(code) + L"' no es un valor entero válido");
    EXPECT_TRUE(watcher_.WaitForBoxes(expected));
  }
}

TEST_F(ServerCommands, RefusedCleaningKeepsTheLabelButTheNewBasePathIsKept) {
  Answers({A(0, {kVerify, true, std::wstring(L"D:\\Nuevo")}),
           A(0, {kClean, false, std::wstring(L"no")})});
  EXPECT_FALSE(P::Verificar(*form_));
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:");
  EXPECT_EQ(P::PathBase(*form_), L"D:\\Nuevo");
  EXPECT_TRUE(watcher_.WaitForBoxes(1));
}

TEST_F(ServerCommands, FlagFalseLeavesTheBasePathAsItWas) {
  Answers({A(0, {kVerify, true, std::wstring(L"D:\\Docs")}), A(0, {kClean, true, L""}),
           A(0, {kVerify, false, std::wstring(L"Sin ruta")})});
  EXPECT_TRUE(P::Verificar(*form_));
  EXPECT_FALSE(P::Verificar(*form_));
  EXPECT_EQ(P::PathBase(*form_), L"D:\\Docs");
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:D:\\Docs\\Integracion\\");
  EXPECT_TRUE(watcher_.WaitForBoxes(1));
}

}  // namespace
