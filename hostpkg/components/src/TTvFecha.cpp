#include "hostcomponents/TTvFecha.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "core/Exception.h"
#include "core/ModuleHandle.h"

namespace {

constexpr wchar_t kClassName[] = L"TvFechaCalendario";
constexpr int kCalendarId = 100;

HINSTANCE ThisModule() {
  return core::ModuleContaining(reinterpret_cast<const void*>(&ThisModule));
}

// State of one calendar window while it is up.
struct Picker {
  HWND window = nullptr;
  HWND calendar = nullptr;
  bool done = false;
  std::optional<SYSTEMTIME> chosen;
};

int DaysInMonth(int year, int month) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Moves the calendar's selection, and with it the month shown, by whole
// months; a day the target month lacks becomes its last day.
void ShiftSelection(HWND calendar, int months) {
  SYSTEMTIME st{};
  if (!SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st))) GetLocalTime(&st);
  const int index = st.wYear * 12 + (st.wMonth - 1) + months;
  SYSTEMTIME to{};
  to.wYear = static_cast<WORD>(index / 12);
  to.wMonth = static_cast<WORD>(index % 12 + 1);
  to.wDay = static_cast<WORD>(std::min<int>(st.wDay, DaysInMonth(to.wYear, to.wMonth)));
  SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&to));
}

// Moves the calendar's selection by days.
void ShiftDays(HWND calendar, int days) {
  SYSTEMTIME st{};
  if (!SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st))) GetLocalTime(&st);
  const core::DateParts d = core::DecodeDate(core::EncodeDate(st.wYear, st.wMonth, st.wDay) + days);
  SYSTEMTIME to{};
  to.wYear = static_cast<WORD>(d.year);
  to.wMonth = static_cast<WORD>(d.month);
  to.wDay = static_cast<WORD>(d.day);
  SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&to));
}

// The calendar's keys, handled here because Wine's month calendar takes none
// (Windows's takes the same ones): PageUp/PageDown a month, with Ctrl a
// year; the arrows a day and a week. False for any other key.
bool MoveByKey(HWND calendar, WPARAM key) {
  const int year = GetKeyState(VK_CONTROL) < 0 ? 12 : 1;
  switch (key) {
    case VK_PRIOR: ShiftSelection(calendar, -year); return true;
    case VK_NEXT: ShiftSelection(calendar, year); return true;
    case VK_LEFT: ShiftDays(calendar, -1); return true;
    case VK_RIGHT: ShiftDays(calendar, 1); return true;
    case VK_UP: ShiftDays(calendar, -7); return true;
    case VK_DOWN: ShiftDays(calendar, 7); return true;
    default: return false;
  }
}

void Finish(Picker& p, bool accept) {
  if (accept) {
    SYSTEMTIME st{};
    if (SendMessageW(p.calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st))) p.chosen = st;
  }
  p.done = true;
  // The choice may arrive as a sent message, which GetMessage handles without
  // returning: post something so that the calendar's loop wakes and ends.
  PostMessageW(p.window, WM_NULL, 0, 0);
}

LRESULT CALLBACK PickerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* p = reinterpret_cast<Picker*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      break;
    }
    case WM_COMMAND:
      if (p && (LOWORD(wp) == kCalendarPrevYearId || LOWORD(wp) == kCalendarNextYearId)) {
        ShiftSelection(p->calendar, LOWORD(wp) == kCalendarPrevYearId ? -12 : 12);
        return 0;
      }
      if (p && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        Finish(*p, LOWORD(wp) == IDOK);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (p) Finish(*p, false);
      return 0;
    case WM_DESTROY:
      // Also when its owner goes (the host closes meanwhile): the loop ends.
      if (p) p->done = true;
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterPickerClass() {
  static bool registered = [] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_DATE_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = PickerProc;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) throw core::EWin32Error(L"No se pudo registrar la ventana del calendario");
}

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w,
           int h, int id) {
  HWND child =
      CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  return child;
}

// Shows the calendar next to the button and waits, dispatching messages,
// until the user accepts or cancels. The owner window is disabled meanwhile.
std::optional<SYSTEMTIME> PickDate(HWND anchor, const SYSTEMTIME* initial) {
  RegisterPickerClass();
  Picker p;
  HWND owner = anchor ? GetAncestor(anchor, GA_ROOT) : nullptr;
  RECT at{};
  if (anchor) GetWindowRect(anchor, &at);
  p.window = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, kClassName, kCalendarCaption,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU, at.left, at.bottom, 250, 250,
                             owner, nullptr, ThisModule(), &p);
  if (!p.window) throw core::EWin32Error(L"No se pudo abrir el calendario");
  p.calendar =
      Child(p.window, MONTHCAL_CLASSW, L"", WS_BORDER | WS_TABSTOP, 8, 8, 220, 160, kCalendarId);
  RECT fit{};
  if (MonthCal_GetMinReqRect(p.calendar, &fit))
    SetWindowPos(p.calendar, nullptr, 0, 0, fit.right - fit.left + 2, fit.bottom - fit.top + 2,
                 SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(p.calendar, &fit);
  int calW = fit.right - fit.left, calH = fit.bottom - fit.top;
  if (initial) SendMessageW(p.calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(initial));
  const int width = std::max(calW + 16, 184);
  Child(p.window, L"BUTTON", L"« Año", BS_PUSHBUTTON | WS_TABSTOP, 8, calH + 14, 80, 23,
        kCalendarPrevYearId);
  Child(p.window, L"BUTTON", L"Año »", BS_PUSHBUTTON | WS_TABSTOP, width - 88, calH + 14, 80, 23,
        kCalendarNextYearId);
  const int row = calH + 45;
  Child(p.window, L"BUTTON", L"Aceptar", BS_DEFPUSHBUTTON | WS_TABSTOP, 8, row, 80, 25, IDOK);
  Child(p.window, L"BUTTON", L"Cancelar", BS_PUSHBUTTON | WS_TABSTOP, 96, row, 80, 25, IDCANCEL);
  RECT frame{0, 0, width, row + 33};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
  SetWindowPos(p.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(p.window, SW_SHOW);
  SetFocus(p.calendar);
  MSG msg;
  while (!p.done) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // The program is quitting: the calendar ends, and the quit request goes
      // back to the queue for the loop that owns it.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // The arrows move between the buttons when one of them has the focus.
    const bool paging = msg.wParam == VK_PRIOR || msg.wParam == VK_NEXT;
    if (msg.message == WM_KEYDOWN &&
        (msg.hwnd == p.calendar || (paging && IsChild(p.window, msg.hwnd))) &&
        MoveByKey(p.calendar, msg.wParam))
      continue;
    if (!IsDialogMessageW(p.window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (owner) EnableWindow(owner, TRUE);
  DestroyWindow(p.window);
  if (owner) SetForegroundWindow(owner);
  return p.chosen;
}

SYSTEMTIME ToSystemTime(core::DateTime value) {
  core::DateParts d = core::DecodeDate(value);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(d.year);
  st.wMonth = static_cast<WORD>(d.month);
  st.wDay = static_cast<WORD>(d.day);
  return st;
}

}  // namespace

TTvFecha::TTvFecha(core::Component* owner) : gui::SpeedButton(owner) {}

void TTvFecha::DoClick() {
  std::optional<core::DateTime> opening = last_;
  if (!opening && FechaInicial) opening = FechaInicial();
  SYSTEMTIME start{};
  if (opening) start = ToSystemTime(*opening);
  auto chosen = PickDate(Handle(), opening ? &start : nullptr);
  if (!chosen) return;
  last_ = core::EncodeDate(chosen->wYear, chosen->wMonth, chosen->wDay);
  fecha_ = core::DateToStr(*last_);
  gui::SpeedButton::DoClick();
}
