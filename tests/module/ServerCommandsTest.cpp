// The three server commands of the generation form against a scripted
// server object: what each sends, and what the user sees for every kind of
// answer.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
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

// Gives the tests one place to reach the form's commands and two of its fields. The fields are
// returned by reference, so a test can set them as well as read them.
class TFrmGnGpiobProbe {
public:
  static bool Verificar(TFrmGnGpiob& f) { return f.VerificarRutaBase(); }
  static bool Limpiar(TFrmGnGpiob& f, const std::wstring& base) {
    return f.LimpiarRutaDestino(base);
  }
  static module::CopyOutcome Copiar(TFrmGnGpiob& f, module::CopyQuestions& q,
                                    const std::wstring& b = L"D:\\Docs",
                                    const std::wstring& s = L"s", const std::wstring& t = L"t") {
    return f.CopiarArchivoDestino(b, s, t, q);
  }
  // Starts with fresh questions on each call, so a box silenced during an earlier copy cannot stay
  // silent here. Only Done counts as true: Failed, Cancelled and Abandoned all come out as false.
  static bool Copiar(TFrmGnGpiob& f, const std::wstring& b, const std::wstring& s,
                     const std::wstring& t) {
    module::CopyQuestions questions;
    return Copiar(f, questions, b, s, t).kind == module::CopyOutcome::Kind::Done;
  }
  static void Liberar(TFrmGnGpiob& f, const std::wstring& base) { f.LiberarRutaDestino(base); }
  static std::wstring& PathBase(TFrmGnGpiob& f) { return f.FPathBase; }
  static std::wstring& RunId(TFrmGnGpiob& f) { return f.FIdIntegracion; }
};

namespace {

using P = TFrmGnGpiobProbe;
using Values = std::vector<Value>;

// The call itself succeeds whatever the status says, because failure stays S_OK and the reply
// stays an array.
Answer A(Value status, Values reply) { return Answer{status, reply}; }
// Makes Invoke return DISP_E_EXCEPTION with the text in EXCEPINFO. The reply argument is not
// touched, so a command has nothing but that text to show.
Answer Failing(const std::wstring& text) {
  Answer a;
  a.failure = E_FAIL;
  a.failureText = text;
  return a;
}
// Makes the reply a bare string instead of an array, which a command has to notice before it reads
// any element.
Answer Loose() {
  Answer a;
  a.reply = {std::wstring(L"texto suelto")};
  a.replyIsArray = false;
  return a;
}

// Makes Invoke throw ECallAbandoned where the other answers return an HRESULT. The request is
// recorded before the throw.
Answer Abandoned() {
  Answer a;
  a.abandon = true;
  return a;
}

struct Box {
  std::wstring caption, text;
  UINT flags;
};

// Ties the form to server_ and watches its message boxes from two sides: boxes_ keeps what the
// application was asked to show, while watcher_ answers the windows that appear. Many tests check
// both, so a box that is requested but never shown, or the reverse, is noticed.
class ServerCommands : public testing::Test {
protected:
  void SetUp() override {
    gStCodiEmpr = L"7";
    module::CrearFormas();
    // Read only after CrearFormas has run; form_ must not be used once TearDown has called Unload.
    form_ = FrmGnGpiob;
    // server_ is a member of the fixture and its Release deletes nothing, so the form must let go
    // of it before the fixture is destroyed. TearDown sees to that by unloading the module while
    // server_ still exists.
    form_->DCOMCnction.ReplaceAppServer(remote::ComPtr<IDispatch>::Borrow(&server_));
    gui::GetApplication().OnMessageBox = [this](const std::wstring& text,
                                                const std::wstring& caption, UINT flags) {
      boxes_.push_back({caption, text, flags});
    };
  }
  void TearDown() override {
    // The handler captures this fixture, so it is taken out before the fixture goes.
    gui::GetApplication().OnMessageBox = nullptr;
    module::Unload();
  }

  // Appends to the queue, so answers an earlier call left unused are served before these.
  void Answers(std::vector<Answer> answers) {
    for (auto& a : answers) server_.answers.push_back(a);
  }

  ScriptedDispatch server_;
  TFrmGnGpiob* form_ = nullptr;
  std::vector<Box> boxes_;
  // Cancelar wherever a box has it: a box that offers to send a copy again
  // would otherwise be answered with its default, and again.
  std::unique_ptr<testsupport::MessageBoxWatcher> watcher_ =
      std::make_unique<testsupport::MessageBoxWatcher>(IDCANCEL);
  // The boxes answered otherwise from here on.
  template <class... A>
  testsupport::MessageBoxWatcher& AnswerBoxes(A&&... how) {
    // The reference returned is good until the next AnswerBoxes call, which destroys this watcher.
    // The replacement is built before the old watcher goes.
    watcher_ = std::make_unique<testsupport::MessageBoxWatcher>(std::forward<A>(how)...);
    return *watcher_;
  }
};

// Element 0 of a request is the command's name. The comparison is case-sensitive, so the capital F
// in the middle is part of what must be sent.
const std::wstring kVerify = L"VeriFyPathOnDataBase";
const std::wstring kClean = L"CleanFilesOnTargetPath";
const std::wstring kCopy = L"CopyFilesOnTargetPath";
const UINT kFlags = MB_OK | MB_ICONERROR;
const UINT kDocumentFlags = MB_OKCANCEL | MB_ICONERROR;    // Aceptar, Cancelar
const UINT kLastingFlags = MB_RETRYCANCEL | MB_ICONERROR;  // Reintentar, Cancelar

// One check makes two requests: the verification with the company code, then the cleaning of the
// Integracion folder under the path the server gave back. The code "007" goes out as the number 7.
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

  // The caption is appended to and not replaced, so a second check with the same path leaves the
  // path in it twice.
  Answers({A(0, {kVerify, true, std::wstring(L"D:\\Docs")}), A(0, {kClean, true, L""})});
  EXPECT_TRUE(P::Verificar(*form_));
  EXPECT_EQ(form_->LblPathBase.Caption(),
            L"Path Base:D:\\Docs\\Integracion\\D:\\Docs\\Integracion\\");
}

TEST_F(ServerCommands, CompanyCodeTravelsAsA32BitInteger) {
  // The false flag ends the check before any cleaning is sent. That matters here because
  // requestTypes holds the last request only, and a cleaning would overwrite the types being
  // tested.
  Answers({A(0, {kVerify, false, std::wstring(L"sin ruta")})});
  P::Verificar(*form_);
  ASSERT_EQ(server_.requestTypes.size(), 2u);
  EXPECT_EQ(server_.requestTypes[0], VT_BSTR);
  EXPECT_EQ(server_.requestTypes[1], VT_I4);
}

TEST_F(ServerCommands, BasePathWithATrailingBackslashIsUsedAsItIs) {
  Answers({A(0, {kVerify, true, std::wstring(L"D:\\Docs\\")}), A(0, {kClean, true, L""})});
  EXPECT_TRUE(P::Verificar(*form_));
  // The folder is the base path plus "\Integracion" whatever the base ends in, so "D:\Docs\" gives
  // two backslashes in a row, in the request and in the label alike.
  EXPECT_EQ(server_.requests[1][1], Value(std::wstring(L"D:\\Docs\\\\Integracion")));
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:D:\\Docs\\\\Integracion\\");
}

// Status 1 is the one that reports a failure. With 0, 2 or -1 the flag in element 1 decides, and
// here it is true.
TEST_F(ServerCommands, StatusesOtherThanOneAreNoFailure) {
  for (int32_t status : {0, 2, -1}) {
    Answers({A(status, {kCopy, true, L""})});
    EXPECT_TRUE(P::Copiar(*form_, L"D:\\Docs", L"D:\\Docs\\n\\c", L"D:\\Docs\\Integracion\\x"))
        << status;
  }
  EXPECT_TRUE(boxes_.empty());
  // The order is folder, source, target. No run id has been set, so the request ends after four
  // elements; with an id it would have a fifth.
  EXPECT_EQ(server_.requests.back(),
            (Values{kCopy, std::wstring(L"D:\\Docs\\Integracion"), std::wstring(L"D:\\Docs\\n\\c"),
                    std::wstring(L"D:\\Docs\\Integracion\\x")}));
}

struct FailureRow {
  const char* name;
  int operation;  // 0 verify, 1 clean, 2 copy
  std::vector<Answer> answers;
  std::wstring caption,
      text;  // the one box the user sees (its text starts so); empty caption: none
  // The verify and clean rows keep this default, a box with Aceptar alone. Each copy row sets its
  // own flags, since a copy's box also offers a way to end the run.
  UINT flags = kFlags;
};

class ServerCommandFailures : public ServerCommands,
                              public testing::WithParamInterface<FailureRow> {};

// GoogleTest finds this overload by argument lookup and prints the row's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

// Plays a row's answers to one command and expects a false result with a single box, or none if
// the caption is empty. The fixture's watcher answers Cancelar where a box has it, so the lasting
// copy failures end after one request.
TEST_P(ServerCommandFailures, ShowOneBoxAndAnswerFalse) {
  const FailureRow& row = GetParam();
  Answers(row.answers);
  bool result = row.operation == 0   ? P::Verificar(*form_)
                : row.operation == 1 ? P::Limpiar(*form_, L"D:\\Docs")
                                     : P::Copiar(*form_, L"D:\\Docs", L"s", L"t");
  // A resend would be counted even with the queue empty, because Invoke records the request first.
  // A refused cleaning after a good check has two answers and so must show exactly two requests.
  EXPECT_EQ(server_.requests.size(), row.answers.size()) << "nothing sent again";
  EXPECT_FALSE(result);
  if (row.caption.empty()) {
    EXPECT_TRUE(boxes_.empty());
  } else {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, row.caption);
    // Only the start is compared, which leaves a box free to add its own words after the server's.
    EXPECT_EQ(boxes_[0].text.substr(0, row.text.size()), row.text);
    EXPECT_EQ(boxes_[0].flags, row.flags);
  }
  EXPECT_TRUE(watcher_->WaitForBoxes(boxes_.size()));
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
        FailureRow{"CleanRefusedForAFolderInUse", 0,
                   {A(0, {kVerify, true, std::wstring(L"D:\\Docs")}),
                    A(0, {kClean, false,
                          std::wstring(L"La carpeta D:\\Docs\\Integracion está en uso por otra "
                                       L"integración (usuario ana, desde 10:15)"),
                          std::wstring(L"destino")})},
                   L"Error",
                   L"La carpeta D:\\Docs\\Integracion está en uso por otra integración (usuario "
                   L"ana, desde 10:15)"},
        FailureRow{"CleanCallFails", 1, {Failing(L"Conexión perdida")}, L"Error",
                   L"Conexión perdida"},
        FailureRow{"CleanStatusOne", 1, {A(1, {std::wstring(L"Ruta rechazada"), L"x", L""})},
                   L"Error", L"Ruta rechazada"},
        FailureRow{"CopyCallFails", 2, {Failing(L"Conexión perdida")}, L"Error",
                   L"Conexión perdida", kLastingFlags},
        FailureRow{"CopyStatusOneShowsElementOne", 2,
                   {A(1, {std::wstring(L"elemento cero"), std::wstring(L"elemento uno"), L""})},
                   L"Error", L"elemento uno", kDocumentFlags},
        FailureRow{"CopyFlagFalseShowsElementTwo", 2,
                   {A(0, {kCopy, false, std::wstring(L"No existe el documento C1")})}, L"Error",
                   L"No existe el documento C1", kDocumentFlags},
        FailureRow{"CopyReplyNotAnArray", 2, {Loose()}, L"Error",
                   L"La respuesta del servidor no es un arreglo", kLastingFlags}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A company code is a decimal integer: hexadecimal forms are refused as well,
// or "0x7" would be sent as company 7.
TEST_F(ServerCommands, CompanyCodeThatIsNoDecimalIntegerSendsNothing) {
  // Neither boxes_ nor the watcher is reset between codes, so the expected count climbs through 1,
  // 2 and 3.
  size_t expected = 0;
  for (const wchar_t* code : {L"7A", L"0x7", L"$1F"}) {
    gStCodiEmpr = code;
    EXPECT_FALSE(P::Verificar(*form_)) << core::ToUtf8(code);
    // The code must be refused before anything is sent; no answer is queued for this test.
    EXPECT_TRUE(server_.requests.empty()) << core::ToUtf8(code);
    ASSERT_EQ(boxes_.size(), ++expected) << core::ToUtf8(code);
    EXPECT_EQ(boxes_.back().caption, L"Error");
    EXPECT_EQ(boxes_.back().text, L"'" + std::wstring(code) + L"' no es un valor entero válido");
    EXPECT_TRUE(watcher_->WaitForBoxes(expected));
  }
}

// The two halves of a check take effect at different moments: the base path is stored as soon as
// the verification succeeds, while the label is extended only after the cleaning has succeeded
// too.
TEST_F(ServerCommands, RefusedCleaningKeepsTheLabelButTheNewBasePathIsKept) {
  Answers({A(0, {kVerify, true, std::wstring(L"D:\\Nuevo")}),
           A(0, {kClean, false, std::wstring(L"no")})});
  EXPECT_FALSE(P::Verificar(*form_));
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:");
  EXPECT_EQ(P::PathBase(*form_), L"D:\\Nuevo");
  EXPECT_TRUE(watcher_->WaitForBoxes(1));
}

TEST_F(ServerCommands, FlagFalseLeavesTheBasePathAsItWas) {
  // The first call takes two answers, verification and cleaning. The second takes the last one,
  // whose false flag stops it before it can change the path or the label.
  Answers({A(0, {kVerify, true, std::wstring(L"D:\\Docs")}), A(0, {kClean, true, L""}),
           A(0, {kVerify, false, std::wstring(L"Sin ruta")})});
  EXPECT_TRUE(P::Verificar(*form_));
  EXPECT_FALSE(P::Verificar(*form_));
  EXPECT_EQ(P::PathBase(*form_), L"D:\\Docs");
  EXPECT_EQ(form_->LblPathBase.Caption(), L"Path Base:D:\\Docs\\Integracion\\");
  EXPECT_TRUE(watcher_->WaitForBoxes(1));
}

// --- A copy that fails, by the failure's kind (element 3 of the reply) ---

using Kind = module::CopyOutcome::Kind;
using testsupport::BoxReply;

struct KindRow {
  const char* name;
  Answer answer;
  bool lasting;       // the box offers to send the copy again
  std::wstring text;  // what the box's text holds
};

class CopyFailureKinds : public ServerCommands, public testing::WithParamInterface<KindRow> {};

void PrintTo(const KindRow& row, std::ostream* os) { *os << row.name; }

// Runs a document failure twice, once with Aceptar, which gives Failed and lets the run go on, and
// once with Cancelar, which gives Cancelled. A lasting failure runs with Cancelar alone;
// Reintentar would send again and has a test of its own.
TEST_P(CopyFailureKinds, ShowTheirBox) {
  const KindRow& row = GetParam();
  for (int answer : {IDOK, IDCANCEL}) {
    if (answer == IDOK && row.lasting) continue;  // a lasting box has no Aceptar
    SCOPED_TRACE(answer == IDOK ? "Aceptar" : "Cancelar");
    // Both rounds share one fixture, so the records of the first are dropped for the counts below
    // to hold for the second.
    boxes_.clear();
    server_.requests.clear();
    Answers({row.answer});
    // The watcher has to be in place before the copy is sent, because Copiar does not return until
    // its box is answered.
    testsupport::MessageBoxWatcher& watcher = AnswerBoxes(answer);
    module::CopyQuestions questions;
    module::CopyOutcome outcome = P::Copiar(*form_, questions);
    ASSERT_TRUE(watcher.WaitForBoxes(1));
    const testsupport::BoxRecord shown = watcher.Boxes()[0];
    EXPECT_EQ(shown.caption, L"Error");
    EXPECT_NE(shown.text.find(row.text), std::wstring::npos) << core::ToUtf8(shown.text);
    if (row.lasting) {
      // shown describes the window as it appeared and boxes_ the flags the application was given.
      // Both are checked because the flags alone would not reveal a check box.
      EXPECT_EQ(shown.buttons, (std::vector<int>{IDRETRY, IDCANCEL}));
      EXPECT_EQ(shown.checkBox, L"");
      EXPECT_EQ(boxes_[0].flags, kLastingFlags);
    } else {
      EXPECT_EQ(shown.buttons, (std::vector<int>{IDOK, IDCANCEL}));
      EXPECT_EQ(shown.checkBox, module::kNoMoreDocumentBoxes);
      EXPECT_EQ(boxes_[0].flags, kDocumentFlags);
    }
    EXPECT_EQ(outcome.kind, answer == IDOK ? Kind::Failed : Kind::Cancelled);
    EXPECT_EQ(outcome.lasting, row.lasting);
    // The outcome carries the message however the box was answered, so a caller can still report a
    // failure that ended the run.
    EXPECT_NE(outcome.message.find(row.text), std::wstring::npos);
    EXPECT_EQ(server_.requests.size(), 1u);
    EXPECT_EQ(boxes_.size(), 1u);
  }
}

// With a kind the reply has four elements, without one it has three: monostate means that element
// 3 is left out altogether. An empty string is still appended, so the EmptyKind row sends a fourth
// element with no text.
Answer Refused(Value kind) {
  Answer a = A(0, {kCopy, false, std::wstring(L"motivo del servidor")});
  if (!std::holds_alternative<std::monostate>(kind)) a.reply.push_back(kind);
  return a;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, CopyFailureKinds,
    testing::Values(
        KindRow{"Document", Refused(std::wstring(L"documento")), false, L"motivo del servidor"},
        KindRow{"OlderServerWithoutKind", Refused(std::monostate{}), false, L"motivo del servidor"},
        KindRow{"EmptyKind", Refused(std::wstring()), false, L"motivo del servidor"},
        KindRow{"StatusOneOfTheDocument",
                A(1, {std::wstring(L"cero"), std::wstring(L"uno"), L"", std::wstring(L"documento")}),
                false, L"uno"},
        KindRow{"Target", Refused(std::wstring(L"destino")), true, L"motivo del servidor"},
        KindRow{"Server", Refused(std::wstring(L"servidor")), true, L"motivo del servidor"},
        KindRow{"StatusOneOfTheTarget",
                A(1, {std::wstring(L"cero"), std::wstring(L"uno"), L"", std::wstring(L"destino")}),
                true, L"uno"},
        KindRow{"CallFails", Failing(L"El servidor 127.0.0.1:9 no responde"), true,
                L"El servidor 127.0.0.1:9 no responde"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ServerCommands, ALastingFailureNamesTheServerWhenTheReplyGivesTheCause) {
  Answers({Refused(std::wstring(L"destino"))});
  module::CopyQuestions questions;
  module::CopyOutcome outcome = P::Copiar(*form_, questions);
  // rfind from position 0 can match only at the very start, so a result of 0 means the message
  // begins with these words.
  EXPECT_EQ(outcome.message.rfind(L"El servidor de aplicaciones", 0), 0u)
      << core::ToUtf8(outcome.message);
  EXPECT_TRUE(watcher_->WaitForBoxes(1));
}

TEST_F(ServerCommands, ReintentarSendsTheSameCopyAgain) {
  // Two different lasting failures come before the success: a call that fails outright and a
  // refusal of kind "servidor". Each shows a box and each Reintentar sends once more, which makes
  // three requests and two boxes.
  Answers({Failing(L"Conexión perdida"), Refused(std::wstring(L"servidor")),
           A(0, {kCopy, true, L"", L""})});
  // Every box is answered with Reintentar, so the sending ends only because the third answer is a
  // success.
  testsupport::MessageBoxWatcher& retry = AnswerBoxes(IDRETRY);
  module::CopyQuestions questions;
  module::CopyOutcome outcome =
      P::Copiar(*form_, questions, L"D:\\Docs", L"D:\\Docs\\n\\c", L"D:\\Docs\\Integracion\\x");
  EXPECT_EQ(outcome.kind, Kind::Done);
  ASSERT_EQ(server_.requests.size(), 3u);
  EXPECT_EQ(server_.requests[1], server_.requests[0]);
  EXPECT_EQ(server_.requests[2], server_.requests[0]);
  EXPECT_EQ(boxes_.size(), 2u) << "one box for each failure";
  EXPECT_TRUE(retry.WaitForBoxes(2));
}

TEST_F(ServerCommands, NoMoreDocumentBoxesOnceTickedButEachFailureIsStillAnswered) {
  // Three document failures, the second without a kind, are followed by a lasting one. The order
  // matters, as the last must still show its box after the others have been silenced.
  Answers({Refused(std::wstring(L"documento")), Refused(std::monostate{}),
           Refused(std::wstring(L"documento")), Refused(std::wstring(L"destino"))});
  // The first box is answered Aceptar with its check box ticked; any later one falls back to
  // Cancelar.
  testsupport::MessageBoxWatcher& watcher =
      AnswerBoxes(std::vector<BoxReply>{{IDOK, true}}, BoxReply{IDCANCEL, false});
  module::CopyQuestions questions;
  // One CopyQuestions serves all three copies because it is what remembers the tick. The first
  // copy shows a box, the next two none, yet all three report Failed with the server's text.
  for (int i = 0; i < 3; ++i) {
    module::CopyOutcome outcome = P::Copiar(*form_, questions);
    EXPECT_EQ(outcome.kind, Kind::Failed) << i;
    EXPECT_EQ(outcome.message, L"motivo del servidor") << i;
  }
  EXPECT_EQ(boxes_.size(), 1u) << "only the first document failure is shown";
  // A lasting failure still asks.
  EXPECT_EQ(P::Copiar(*form_, questions).kind, Kind::Cancelled);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].flags, kLastingFlags);
  ASSERT_TRUE(watcher.WaitForBoxes(2));
  EXPECT_TRUE(watcher.Boxes()[0].ticked);
  // A new run's questions show document boxes again.
  Answers({Refused(std::wstring(L"documento"))});
  module::CopyQuestions next;
  EXPECT_EQ(P::Copiar(*form_, next).kind, Kind::Cancelled);
  // The count runs over the whole test: the first document failure, the lasting one, and the
  // document failure asked about through the new questions.
  EXPECT_EQ(boxes_.size(), 3u);
  EXPECT_TRUE(watcher.WaitForBoxes(3));
}

TEST_F(ServerCommands, NothingIsAskedOnceTheRunIsBeingStopped) {
  Answers({Abandoned(), Refused(std::wstring(L"documento")), Refused(std::wstring(L"destino"))});
  // The function passed in tells the questions that the run is being stopped, here from the first
  // copy on.
  module::CopyQuestions questions([] { return true; });
  module::CopyOutcome abandoned = P::Copiar(*form_, questions);
  EXPECT_EQ(abandoned.kind, Kind::Abandoned);
  EXPECT_EQ(P::Copiar(*form_, questions).kind, Kind::Failed);
  module::CopyOutcome lasting = P::Copiar(*form_, questions);
  // With no box there is no one to choose Reintentar, so a lasting failure ends as Cancelled
  // instead of being sent again. It keeps its lasting mark, and a document failure simply stays
  // Failed.
  EXPECT_EQ(lasting.kind, Kind::Cancelled);
  EXPECT_TRUE(lasting.lasting);
  EXPECT_EQ(server_.requests.size(), 3u);
  EXPECT_TRUE(boxes_.empty());
}

// Esc and the close box answer "Cancelar", in both boxes of a copy.
TEST_F(ServerCommands, EscAndTheCloseBoxEndTheRun) {
  using Way = BoxReply::Way;
  for (Way way : {Way::Escape, Way::CloseBox}) {
    for (const wchar_t* kind : {L"documento", L"destino"}) {
      SCOPED_TRACE(core::ToUtf8(kind) + (way == Way::Escape ? " Esc" : " close box"));
      Answers({Refused(std::wstring(kind))});
      // The reply names IDOK, which would make a document failure come out as Failed. Getting
      // Cancelled shows that the way the box was closed decided the answer.
      testsupport::MessageBoxWatcher& watcher =
          AnswerBoxes(std::vector<BoxReply>{}, BoxReply{IDOK, false, way});
      module::CopyQuestions questions;
      EXPECT_EQ(P::Copiar(*form_, questions).kind, Kind::Cancelled);
      EXPECT_TRUE(watcher.WaitForBoxes(1));
    }
  }
  EXPECT_TRUE(server_.answers.empty()) << "nothing sent again";
}

TEST_F(ServerCommands, AnAbandonedCallShowsNoBox) {
  Answers({Abandoned()});
  // These questions are given no stop function, so it is the exception from the call alone that
  // leads to Abandoned.
  module::CopyQuestions questions;
  EXPECT_EQ(P::Copiar(*form_, questions).kind, Kind::Abandoned);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ServerCommands, ARunsIdTravelsWithTheCleaningTheCopiesAndTheRelease) {
  const std::wstring id = L"{01234567-89AB-CDEF-0123-456789ABCDEF}";
  // Set directly, without starting a run. The id goes last in each request: third for the cleaning
  // and the release, fifth for a copy.
  P::RunId(*form_) = id;
  Answers({A(0, {kClean, true, L"", L""}), A(0, {kCopy, true, L"", L""}),
           A(0, {std::wstring(L"ReleaseTargetPath"), true, L"", L""})});
  EXPECT_TRUE(P::Limpiar(*form_, L"D:\\Docs"));
  EXPECT_TRUE(P::Copiar(*form_, L"D:\\Docs", L"s", L"t"));
  P::Liberar(*form_, L"D:\\Docs");
  const Value folder = std::wstring(L"D:\\Docs\\Integracion");
  ASSERT_EQ(server_.requests.size(), 3u);
  EXPECT_EQ(server_.requests[0], (Values{kClean, folder, id}));
  EXPECT_EQ(server_.requests[1],
            (Values{kCopy, folder, std::wstring(L"s"), std::wstring(L"t"), id}));
  EXPECT_EQ(server_.requests[2], (Values{std::wstring(L"ReleaseTargetPath"), folder, id}));
  // A release the server refuses, or cannot take, is no one's concern.
  Answers({A(1, {std::wstring(L"Comando desconocido"), L"", L""}), Failing(L"sin conexión")});
  // Each release takes one answer, first a refusal with status 1 and then a failing call. Liberar
  // returns nothing, so the absence of a box or an exception is all there is to check.
  P::Liberar(*form_, L"D:\\Docs");
  P::Liberar(*form_, L"D:\\Docs");
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
