// "&Generar Data" end to end: the module's form in this process, real
// windows, the calendars of the date buttons driven as a user would, and the
// real application server on loopback (started by the test fixture).
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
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

// What a calendar showed when it opened, and after each of a list of moves
// made in it: the selected date and the first month wholly shown.
struct CalendarView {
  SYSTEMTIME selected{};
  SYSTEMTIME firstMonth{};
};

CalendarView ViewOf(HWND month_view) {
  CalendarView v;
  SendMessageW(month_view, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&v.selected));
  SYSTEMTIME range[2]{};
  SendMessageW(month_view, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(range));
  v.firstMonth = range[0];
  return v;
}

// A move inside an open calendar, made from the driving thread.
using CalendarMove = void (*)(HWND calendar, HWND month_view);

// Opens nothing itself: waits for the calendar that a click opens, takes its
// view, makes the moves (taking the view after each), then cancels it.
class CalendarProbe {
public:
  explicit CalendarProbe(std::vector<CalendarMove> moves = {})
      : moves_(std::move(moves)), thread_([this] { Probe(); }) {}
  ~CalendarProbe() { testsupport::JoinThread(thread_); }
  // The view at opening, then one per move.
  const std::vector<CalendarView>& Views() const { return views_; }

private:
  void Probe() {
    for (int i = 0; i < 400; ++i) {
      HWND cal = testsupport::FindTopWindow(kCalendarCaption);
      if (cal && IsWindowVisible(cal)) {
        HWND month_view = FindWindowExW(cal, nullptr, MONTHCAL_CLASSW, nullptr);
        views_.push_back(ViewOf(month_view));
        for (CalendarMove move : moves_) {
          move(cal, month_view);
          views_.push_back(ViewOf(month_view));
        }
        SendMessageW(cal, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
      }
      Sleep(25);
    }
  }
  std::vector<CalendarMove> moves_;
  std::vector<CalendarView> views_;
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

  // Every cell of the grid equals the fixture's rows of that file.
  void ExpectGridShows(const std::wstring& file) {
    std::vector<std::vector<std::wstring>> expected = server_.ExpectedRows(file);
    ASSERT_EQ(Rows().RecordCount(), static_cast<int>(expected.size()));
    ASSERT_EQ(form_->DBGrid1.RowCount(), static_cast<int>(expected.size()));
    for (int r = 0; r < static_cast<int>(expected.size()); ++r)
      for (int c = 0; c < 14; ++c)
        ASSERT_EQ(form_->DBGrid1.CellText(r, c), expected[r][c]) << "row " << r << " column " << c;
  }

  // The status line after a generation: the program and company, then what came back.
  std::wstring Status(const std::wstring& count) const {
    return L"Programa: VGnGpiob   Empresa: 1   " + count;
  }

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
  ExpectGridShows(L"rows-1-2024.tsv");
  EXPECT_TRUE(form_->SpdBttnProcesar.Enabled());
  EXPECT_FALSE(form_->FirstSwitchedControl().Enabled());
  EXPECT_TRUE(form_->BitBtnAcepta.Enabled()) << "\"&Generar Data\" for another range";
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

// A range without documents says so and is no dead end: other dates are
// picked and generated at once.
TEST_F(Generation, AnEmptyRangeSaysSoAndOtherDatesGiveTheirRows) {
  PickRange(2030, 1, 1, 2030, 1, 31);
  testsupport::MessageBoxWatcher boxes;
  Generate();
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_TRUE(Rows().Active());
  EXPECT_TRUE(Rows().IsEmpty());
  EXPECT_EQ(form_->DBGrid1.RowCount(), 0);
  EXPECT_EQ(form_->LblEstado.Caption(), Status(L"No hay documentos entre " + DateText(2030, 1, 1) +
                                               L" y " + DateText(2030, 1, 31)));
  EXPECT_FALSE(form_->SpdBttnProcesar.Enabled()) << "nothing to process";
  ASSERT_TRUE(form_->BitBtnAcepta.Enabled());
  ASSERT_TRUE(form_->TvFchInic.Enabled() && form_->TvFchFecFina.Enabled());
  testsupport::SaveScreenshot(form_->Handle(), server_.Artifact(L"generation-empty.bmp"));

  PickRange(2024, 3, 1, 2024, 3, 31);
  Generate();
  EXPECT_EQ(boxes.Count(), 0u);
  ExpectGridShows(L"rows-1-2024-03.tsv");
  EXPECT_TRUE(form_->SpdBttnProcesar.Enabled());
}

// The status line counts what every generation brought, in the range's
// dates as the date fields show them.
struct CountCase {
  const char* name;
  int from[3], to[3];
  const wchar_t* rowsFile;  // nullptr: none come back
  int rows = -1;            // the count the case needs of the sample data; -1: any
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class GenerationCount : public Generation, public testing::WithParamInterface<CountCase> {};

TEST_P(GenerationCount, TheStatusLineSaysHowManyDocumentsCameBack) {
  const CountCase& c = GetParam();
  PickRange(c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2]);
  Generate();
  ASSERT_TRUE(Rows().Active());
  const std::wstring range = L" entre " + DateText(c.from[0], c.from[1], c.from[2]) + L" y " +
                             DateText(c.to[0], c.to[1], c.to[2]);
  const size_t n = c.rowsFile ? server_.ExpectedRows(c.rowsFile).size() : 0;
  ASSERT_EQ(Rows().RecordCount(), static_cast<int>(n));
  if (c.rows >= 0) {
    ASSERT_EQ(n, static_cast<size_t>(c.rows)) << "the sample data changed";
  }
  const std::wstring count = n == 0   ? L"No hay documentos" + range
                             : n == 1 ? L"1 documento" + range
                                      : std::to_wstring(n) + L" documentos" + range;
  EXPECT_EQ(form_->LblEstado.Caption(), Status(count));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenerationCount,
    testing::Values(
        CountCase{"AYear", {2024, 1, 1}, {2024, 12, 31}, L"rows-1-2024.tsv"},
        CountCase{"AMonth", {2024, 3, 1}, {2024, 3, 31}, L"rows-1-2024-03.tsv"},
        CountCase{"ADayOfOneDocument", {2024, 1, 2}, {2024, 1, 2}, L"rows-1-2024-01-02.tsv", 1},
        CountCase{"None", {2030, 1, 1}, {2030, 1, 31}, nullptr},
        CountCase{"Reversed", {2024, 12, 31}, {2024, 1, 1}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong range is mended by generating again: the second range's rows
// replace the first's, and nothing was copied or written meanwhile.
TEST_F(Generation, AGenerationAfterAGenerationShowsTheSecondRangeAndCopiesNothing) {
  namespace fs = std::filesystem;
  const std::wstring temp = server_.Artifact(L"again-" + std::to_wstring(GetCurrentProcessId()));
  fs::remove_all(fs::path(temp));
  fs::create_directories(fs::path(temp));
  SetEnvironmentVariableW(L"TEMP", temp.c_str());
  const fs::path target(server_.Folder() + L"\\storage\\empresa1\\Integracion");
  auto listing = [&] {
    std::vector<std::wstring> files;
    if (fs::exists(target))
      for (auto& e : fs::recursive_directory_iterator(target)) files.push_back(e.path().wstring());
    return files;
  };
  const std::vector<std::wstring> before = listing();
  const size_t cleans = server_.RouteRequests(L"Generic:CleanFilesOnTargetPath", 1);
  const size_t copies = server_.RouteRequests(L"Generic:CopyFilesOnTargetPath", 1);

  PickRange(2024, 1, 1, 2024, 12, 31);
  Generate();
  ExpectGridShows(L"rows-1-2024.tsv");
  PickRange(2024, 3, 1, 2024, 3, 31);
  testsupport::MessageBoxWatcher boxes;
  Generate();
  EXPECT_EQ(boxes.Count(), 0u);
  ExpectGridShows(L"rows-1-2024-03.tsv");
  EXPECT_TRUE(form_->SpdBttnProcesar.Enabled());

  EXPECT_EQ(server_.RouteRequests(L"Generic:CleanFilesOnTargetPath", 1), cleans);
  EXPECT_EQ(server_.RouteRequests(L"Generic:CopyFilesOnTargetPath", 1), copies);
  EXPECT_EQ(listing(), before) << "\"Integracion\" was touched";
  EXPECT_TRUE(fs::is_empty(fs::path(temp))) << "an import file was written";
}

// The calendar opens on the date already chosen with its button; the end
// date's, before one is chosen, on the start date's month; with nothing
// chosen, on today.
struct OpeningCase {
  const char* name;
  int start[3];  // chosen before, {0} for none
  int end[3];
  bool endButton;  // the calendar opened: the end date's, else the start date's
  int opensOn[3];  // the selected date it opens on; {0}: today
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class CalendarOpening : public Generation, public testing::WithParamInterface<OpeningCase> {};

TEST_P(CalendarOpening, OpensOnTheChosenDateOrTheStartDatesMonth) {
  const OpeningCase& c = GetParam();
  if (c.start[0]) PickDate(form_->TvFchInic, c.start[0], c.start[1], c.start[2]);
  if (c.end[0]) PickDate(form_->TvFchFecFina, c.end[0], c.end[1], c.end[2]);
  std::vector<CalendarView> views;
  {
    CalendarProbe probe;
    testsupport::Click((c.endButton ? form_->TvFchFecFina : form_->TvFchInic).Handle());
    testsupport::PumpMessages();
    views = probe.Views();
  }
  ASSERT_EQ(views.size(), 1u) << "the calendar did not open";
  SYSTEMTIME want{};
  if (c.opensOn[0]) {
    want.wYear = static_cast<WORD>(c.opensOn[0]);
    want.wMonth = static_cast<WORD>(c.opensOn[1]);
    want.wDay = static_cast<WORD>(c.opensOn[2]);
  } else {
    GetLocalTime(&want);
  }
  const CalendarView& v = views[0];
  EXPECT_EQ(std::make_tuple(v.selected.wYear, v.selected.wMonth, v.selected.wDay),
            std::make_tuple(want.wYear, want.wMonth, want.wDay));
  EXPECT_EQ(std::make_pair(v.firstMonth.wYear, v.firstMonth.wMonth),
            std::make_pair(want.wYear, want.wMonth))
      << "the month shown";
  // Cancelling changed nothing.
  EXPECT_EQ(form_->EdtFecFina.Text(), c.end[0] ? DateText(c.end[0], c.end[1], c.end[2]) : L"");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarOpening,
    testing::Values(
        OpeningCase{"StartNoneChosen", {0}, {0}, false, {0}},
        OpeningCase{"StartChosen", {2024, 1, 15}, {0}, false, {2024, 1, 15}},
        OpeningCase{"EndNoneChosenOpensOnTheStartDate", {2024, 1, 15}, {0}, true, {2024, 1, 15}},
        OpeningCase{"EndChosen", {2024, 1, 15}, {2024, 6, 20}, true, {2024, 6, 20}},
        OpeningCase{"EndWithNoStartOpensOnToday", {0}, {0}, true, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A year and a month are one step each, by the year buttons and by the keys;
// a day the month lacks becomes its last day. The arrows move a day and a week.
void NextYear(HWND cal, HWND) {
  SendMessageW(GetDlgItem(cal, kCalendarNextYearId), BM_CLICK, 0, 0);
}
void PrevYear(HWND cal, HWND) {
  SendMessageW(GetDlgItem(cal, kCalendarPrevYearId), BM_CLICK, 0, 0);
}
void Key(HWND month_view, WPARAM key) {
  const SYSTEMTIME before = ViewOf(month_view).selected;
  PostMessageW(month_view, WM_KEYDOWN, key, 1);
  // The key is taken in the calendar's own loop: wait (bounded) until it moved.
  for (int i = 0; i < 200; ++i) {
    const SYSTEMTIME now = ViewOf(month_view).selected;
    if (now.wYear != before.wYear || now.wMonth != before.wMonth || now.wDay != before.wDay) return;
    Sleep(10);
  }
}
void PageDown(HWND, HWND month_view) { Key(month_view, VK_NEXT); }
void PageUp(HWND, HWND month_view) { Key(month_view, VK_PRIOR); }
// With Ctrl held: the key state this thread shares with the calendar's.
void WithCtrl(HWND month_view, WPARAM key) {
  const DWORD gui = GetWindowThreadProcessId(month_view, nullptr);
  AttachThreadInput(GetCurrentThreadId(), gui, TRUE);
  BYTE state[256];
  GetKeyboardState(state);
  const BYTE before = state[VK_CONTROL];
  state[VK_CONTROL] = 0x80;
  SetKeyboardState(state);
  Key(month_view, key);
  state[VK_CONTROL] = before;
  SetKeyboardState(state);
  AttachThreadInput(GetCurrentThreadId(), gui, FALSE);
}
void Right(HWND, HWND month_view) { Key(month_view, VK_RIGHT); }
void Up(HWND, HWND month_view) { Key(month_view, VK_UP); }
void CtrlPageDown(HWND, HWND month_view) { WithCtrl(month_view, VK_NEXT); }
void CtrlPageUp(HWND, HWND month_view) { WithCtrl(month_view, VK_PRIOR); }

TEST_F(Generation, TheCalendarMovesByYearAndByMonthInOneStepEach) {
  PickDate(form_->TvFchInic, 2024, 1, 31);
  std::vector<CalendarView> views;
  {
    CalendarProbe probe({NextYear, PrevYear, PrevYear, PageDown, PageDown, PageUp, CtrlPageDown,
                         CtrlPageUp, Right, Up});
    testsupport::Click(form_->TvFchInic.Handle());
    testsupport::PumpMessages();
    views = probe.Views();
  }
  const int expected[][3] = {{2024, 1, 31}, {2025, 1, 31}, {2024, 1, 31}, {2023, 1, 31},
                             {2023, 2, 28}, {2023, 3, 28}, {2023, 2, 28}, {2024, 2, 28},
                             {2023, 2, 28}, {2023, 3, 1},  {2023, 2, 22}};
  ASSERT_EQ(views.size(), std::size(expected));
  for (size_t i = 0; i < views.size(); ++i) {
    const SYSTEMTIME& s = views[i].selected;
    EXPECT_EQ(std::make_tuple(int{s.wYear}, int{s.wMonth}, int{s.wDay}),
              std::make_tuple(expected[i][0], expected[i][1], expected[i][2]))
        << "after move " << i;
    EXPECT_EQ(std::make_pair(int{views[i].firstMonth.wYear}, int{views[i].firstMonth.wMonth}),
              std::make_pair(expected[i][0], expected[i][1]))
        << "the month shown after move " << i;
  }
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
  EXPECT_FALSE(form_->SpdBttnProcesar.Enabled());
}

TEST_F(Generation, OpeningTwiceGivesAFreshAnswer) {
  PickRange(2024, 3, 1, 2024, 3, 31);
  Generate();
  int first = Rows().RecordCount();
  EXPECT_EQ(first, static_cast<int>(server_.ExpectedRows(L"rows-1-2024-03.tsv").size()));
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
  EXPECT_TRUE(form_->BitBtnAcepta.Enabled());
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
