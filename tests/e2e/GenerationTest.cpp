// "&Generar Data" end to end: the module's form in this process, real
// windows, the calendars of the date buttons driven as a user would, and the
// real application server on loopback (started by the test fixture).
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CuttingRelay.h"
#include "DArEvura.h"
#include "DGnGpiob.h"
#include "E2eServer.h"
#include "ScriptedHttpServer.h"
#include "UGnGpiob.h"
#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "core/Text.h"
#include "hostcomponents/TTvFecha.h"
#include "hostforms/Ugnproce.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/Pixels.h"
#include "testsupport/Threads.h"
#include "testsupport/Windows.h"

namespace {

using e2e::Server;

// Picks a date in the calendar that a click of a date button opens, from
// another thread, the way a user would: the calendar's selection, then
// "Aceptar".
class CalendarDriver {
public:
  CalendarDriver(int year, int month, int day) : thread_([=, this] { Drive(year, month, day); }) {}
  ~CalendarDriver() { testsupport::JoinThread(thread_); }
  bool Done() const { return done_; }

private:
  void Drive(int year, int month, int day) {
    for (int i = 0; i < 400 && !done_; ++i) {
      HWND cal = testsupport::FindTopWindow(kCalendarCaption);
      if (cal && IsWindowVisible(cal)) {
        HWND month_view = FindWindowExW(cal, nullptr, MONTHCAL_CLASSW, nullptr);
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(year);
        st.wMonth = static_cast<WORD>(month);
        st.wDay = static_cast<WORD>(day);
        SendMessageW(month_view, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
        SendMessageW(cal, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        done_ = true;
        return;
      }
      Sleep(25);
    }
  }
  bool done_ = false;
  std::thread thread_;
};

class Generation : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Available()) << server_.Why();
    SignOn(L"1", server_.Password());
    module::CrearFormas();
    form_ = FrmGnGpiob;
    ASSERT_NE(form_, nullptr);
    form_->Show();
  }
  void TearDown() override { module::Unload(); }

  void SignOn(const std::wstring& company, const std::wstring& password) {
    server_.SignOn(company);
    gStParPas = password;
  }

  // Clicks a date button and accepts the date in its calendar.
  void PickDate(TTvFecha& button, int y, int m, int d) {
    CalendarDriver driver(y, m, d);
    testsupport::Click(button.Handle());
    ASSERT_TRUE(driver.Done() || (testsupport::PumpMessages(), true));
  }

  void PickRange(int y1, int m1, int d1, int y2, int m2, int d2) {
    PickDate(form_->TvFchInic, y1, m1, d1);
    PickDate(form_->TvFchFecFina, y2, m2, d2);
  }

  void Generate() {
    testsupport::Click(form_->BitBtnAcepta.Handle());
    testsupport::PumpMessages();
  }

  SClientDataSet& Rows() { return DtmGnGpiob->SClntDtStInfoBase; }

  Server& server_ = Server::Get();
  TFrmGnGpiob* form_ = nullptr;
};

std::wstring DateText(int y, int m, int d) { return core::DateToStr(core::EncodeDate(y, m, d)); }

// The command panel keeps the positions the form gives its buttons and grows
// so that none is cut off; the help button, with no help behind it, is not
// shown at all.
TEST_F(Generation, TheCommandPanelShowsEveryButtonWholeAndNoHelpButton) {
  gui::Panel& panel = form_->PnlOkCancel;
  EXPECT_EQ(std::make_pair(panel.Left(), panel.Top()), std::make_pair(305, 399));
  EXPECT_EQ(std::make_pair(form_->BitBtnCancela.Left(), form_->BitBtnCancela.Top()),
            std::make_pair(319, 34));
  EXPECT_FALSE(IsWindowVisible(form_->BitBtnAyuda.Handle()));
  RECT inside;
  GetClientRect(panel.Handle(), &inside);
  for (gui::Control* c : panel.Children()) {
    if (!IsWindowVisible(c->Handle())) continue;
    RECT r;
    GetWindowRect(c->Handle(), &r);
    MapWindowPoints(nullptr, panel.Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_TRUE(r.left >= inside.left && r.top >= inside.top && r.right <= inside.right &&
                r.bottom <= inside.bottom)
        << core::ToUtf8(c->Name()) << " is cut off by the panel";
  }
}

TEST_F(Generation, DatesComeFromTheCalendarsAndTheGridShowsExactlyTheServersRows) {
  PickRange(2024, 1, 1, 2024, 12, 31);
  EXPECT_EQ(form_->EdtFecInic.Text(), DateText(2024, 1, 1));
  EXPECT_EQ(form_->EdtFecFina.Text(), DateText(2024, 12, 31));
  testsupport::MessageBoxWatcher boxes;
  Generate();
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? core::ToUtf8(boxes.Boxes()[0].text) : "");
  ASSERT_TRUE(Rows().Active());
  std::vector<std::vector<std::wstring>> expected = server_.ExpectedRows(L"rows-1-2024.tsv");
  ASSERT_EQ(Rows().RecordCount(), static_cast<int>(expected.size()));
  ASSERT_EQ(form_->DBGrid1.RowCount(), static_cast<int>(expected.size()));
  for (int r = 0; r < static_cast<int>(expected.size()); ++r)
    for (int c = 0; c < 14; ++c)
      ASSERT_EQ(form_->DBGrid1.CellText(r, c), expected[r][c]) << "row " << r << " column " << c;
  EXPECT_TRUE(form_->SpdBttnProcesar.Enabled());
  EXPECT_FALSE(form_->FirstSwitchedControl().Enabled());
  testsupport::SaveScreenshot(form_->Handle(), server_.Artifact(L"generation-form.bmp"));
}

// The server dies while it streams the rows: the answer cut midway is asked
// for again whole, and the grid shows every row once.
TEST_F(Generation, AnAnswerCutMidwayIsAskedForAgainWhole) {
  const std::vector<std::vector<std::wstring>> expected = server_.ExpectedRows(L"rows-1-2024.tsv");
  CuttingRelay relay(server_.Address(), 20000);
  gStParSrv = relay.Address();
  PickRange(2024, 1, 1, 2024, 12, 31);
  testsupport::MessageBoxWatcher boxes;
  Generate();
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? core::ToUtf8(boxes.Boxes()[0].text) : "");
  EXPECT_EQ(relay.Cuts(), 1) << "the answer is longer than the cut";
  ASSERT_TRUE(Rows().Active());
  ASSERT_EQ(form_->DBGrid1.RowCount(), static_cast<int>(expected.size()));
  for (int r = 0; r < static_cast<int>(expected.size()); ++r)
    for (int c = 0; c < 14; ++c)
      ASSERT_EQ(form_->DBGrid1.CellText(r, c), expected[r][c]) << "row " << r << " column " << c;
}

TEST_F(Generation, PickingADateAgainReplacesTheTextAndTheEditIsReadOnly) {
  PickDate(form_->TvFchInic, 2024, 5, 5);
  PickDate(form_->TvFchInic, 2024, 6, 7);
  EXPECT_EQ(form_->EdtFecInic.Text(), DateText(2024, 6, 7));
  EXPECT_TRUE(GetWindowLongW(form_->EdtFecInic.Handle(), GWL_STYLE) & ES_READONLY);
}

TEST_F(Generation, EmptyResultStillEnablesProcessing) {
  PickRange(2030, 1, 1, 2030, 1, 31);
  testsupport::MessageBoxWatcher boxes;
  Generate();
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_TRUE(Rows().Active());
  EXPECT_TRUE(Rows().IsEmpty());
  EXPECT_EQ(form_->DBGrid1.RowCount(), 0);
  EXPECT_TRUE(form_->SpdBttnProcesar.Enabled());
  EXPECT_FALSE(form_->FirstSwitchedControl().Enabled());
}

TEST_F(Generation, ReversedDatesAreSentUnchanged) {
  PickRange(2024, 12, 31, 2024, 1, 1);
  testsupport::MessageBoxWatcher boxes;
  Generate();
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(std::get<std::wstring>(Rows().ParamByName(L"P_FEC_INIC").GetValue()), L"20241231");
  EXPECT_EQ(std::get<std::wstring>(Rows().ParamByName(L"P_FEC_FINA").GetValue()), L"20240101");
  EXPECT_TRUE(Rows().Active());
  EXPECT_EQ(Rows().RecordCount(), 0) << "the server answers a reversed range with no rows";
  EXPECT_TRUE(form_->SpdBttnProcesar.Enabled());
}

TEST_F(Generation, OpeningTwiceGivesAFreshAnswer) {
  PickRange(2024, 3, 1, 2024, 3, 31);
  Generate();
  int first = Rows().RecordCount();
  EXPECT_EQ(first, static_cast<int>(server_.ExpectedRows(L"rows-1-2024-03.tsv").size()));
  form_->FirstSwitchedControl().SetEnabled(true);
  size_t before = server_.ProviderRequests(1);
  Generate();
  EXPECT_EQ(server_.ProviderRequests(1), before + 1) << "every open asks the server again";
  EXPECT_EQ(Rows().RecordCount(), first);
}

struct FailureCase {
  const char* name;
  bool pickDates;
  std::wstring company;
  std::wstring password;  // empty: the right one
  bool serverDown;
  std::wstring message;  // expected after the prefix; empty: only the prefix is checked
};

class GenerationFailure : public Generation, public testing::WithParamInterface<FailureCase> {};

TEST_P(GenerationFailure, ShowsThePrefixedMessageAndChangesNothingElse) {
  const FailureCase& c = GetParam();
  if (c.pickDates) PickRange(2024, 1, 1, 2024, 12, 31);
  SignOn(c.company, c.password.empty() ? server_.Password() : c.password);
  if (c.serverDown) gStParSrv = server_.DeadAddress();
  testsupport::MessageBoxWatcher boxes;
  Generate();
  ASSERT_TRUE(boxes.WaitForBoxes(1));
  std::wstring text = boxes.Boxes()[0].text;
  EXPECT_EQ(text.rfind(kGenerationErrorPrefix, 0), 0u) << core::ToUtf8(text);
  if (!c.message.empty()) {
    EXPECT_EQ(text, kGenerationErrorPrefix + c.message);
  }
  EXPECT_FALSE(Rows().Active());
  EXPECT_FALSE(form_->SpdBttnProcesar.Enabled());
  EXPECT_TRUE(form_->FirstSwitchedControl().Enabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, GenerationFailure,
                         testing::Values(FailureCase{"NoDatePicked", false, L"1", L"", false,
                                                     L"'' no es una fecha válida"},
                                         FailureCase{"CompanyWithALetter", true, L"1A", L"", false,
                                                     L"'1A' no es un valor entero válido"},
                                         FailureCase{"ServerDown", true, L"1", L"", true, L""},
                                         FailureCase{"SignOnRefused", true, L"1",
                                                     L"clave-equivocada", false, L""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that answers the provider with a field of another type than the
// one the data module declares: only a scripted server can do that.
TEST_F(Generation, AnAnswerWithAFieldOfAnotherTypeIsRefused) {
  const std::string fields =
      R"([{"name":"DETALLE","type":"string","size":20,"required":true},)"
      R"({"name":"TIPO DE IDENTIFICACION","type":"smallint"},)"
      R"({"name":"IDENTIFICACION","type":"string","size":20},)"
      R"({"name":"Primer Apellido","type":"string","size":40},)"
      R"({"name":"Segundo Apellido","type":"string","size":40},)"
      R"({"name":"Primer Nombre","type":"string","size":40},)"
      R"({"name":"Segundo Nombre","type":"string","size":40},)"
      R"({"name":"NODE","type":"string","size":36},{"name":"CHILD","type":"string","size":36},)"
      R"({"name":"FECHA DE ARCHIVO","type":"string","size":10},)"
      R"({"name":"CODIGO TIPO DE DOCUMENTO","type":"string","size":30},)"
      R"({"name":"CONFIDENCIAL","type":"string","size":1,"required":true},)"
      R"({"name":"RUTA DE ARCHIVO","type":"string","size":308},)"
      R"({"name":"CODIGO EXTENSION ARCHIVO","type":"smallint","required":true}])";
  ScriptedHttpServer odd([&](const HttpRequest& r) {
    if (r.path.find("/session") != std::string::npos)
      return HttpReply::Json(R"({"token":"t1","expires":"2099-01-01T00:00:00Z"})");
    return HttpReply::Json(R"({"fields":)" + fields + R"(,"rows":[]})");
  });
  PickRange(2024, 1, 1, 2024, 12, 31);
  gStProtocolo = L"HTTP";  // the scripted server speaks plain HTTP
  gStParSrv = odd.Address();
  testsupport::MessageBoxWatcher boxes;
  Generate();
  ASSERT_TRUE(boxes.WaitForBoxes(1));
  std::wstring text = boxes.Boxes()[0].text;
  EXPECT_EQ(text.rfind(kGenerationErrorPrefix, 0), 0u) << core::ToUtf8(text);
  EXPECT_NE(text.find(L"IDENTIFICACION"), std::wstring::npos) << core::ToUtf8(text);
  EXPECT_FALSE(Rows().Active());
  EXPECT_FALSE(form_->SpdBttnProcesar.Enabled());
}

// The host unloads the module and quits while a calendar is up: both arrive
// through the calendar's own loop. The calendar ends, the quit request stays
// for the loop that owns it, and the unload completes once the click is over.
void (*posted)() = nullptr;

// Runs `posted` on this thread from inside whatever loop dispatches WM_APP.
LRESULT CALLBACK PostedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP && posted) posted();
  return DefWindowProcW(h, m, w, l);
}

TEST_F(Generation, AnUnloadAndAQuitInsideTheCalendarWaitForTheClickAndReachTheOuterLoop) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PostedProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"GenerationTest.Posted";
  RegisterClassW(&wc);
  HWND runner = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
  posted = [] { module::Unload(); };
  const DWORD gui = GetCurrentThreadId();
  bool stillThere = false;
  std::thread host([&] {
    for (int i = 0; i < 400 && !testsupport::FindTopWindow(kCalendarCaption); ++i) Sleep(25);
    PostMessageW(runner, WM_APP, 0, 0);
    Sleep(200);
    stillThere = testsupport::FindTopWindow(kCalendarCaption) != nullptr;
    PostThreadMessageW(gui, WM_QUIT, 7, 0);
  });
  SendMessageW(form_->TvFchInic.Handle(), BM_CLICK, 0, 0);
  testsupport::JoinThread(host);
  EXPECT_TRUE(stillThere) << "the unload did not pull the calendar's form away";
  EXPECT_EQ(FrmGnGpiob, nullptr) << "unloaded once the click was over";
  EXPECT_EQ(DtmGnGpiob, nullptr);
  MSG msg{};
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "the quit request was lost";
  EXPECT_EQ(msg.wParam, 7u);
  DestroyWindow(runner);
  posted = nullptr;
}

}  // namespace
