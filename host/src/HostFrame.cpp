/*
 * Provides the top-level window that holds the module's window above a status line. Messages enter
 * through the static Proc, which finds the object in the window's user data and passes them to its
 * Handle overload. A size change runs Layout, which places the children and calls OnResize.
 * Closing calls OnClosing while the window still exists, then destroys it, which ends the message
 * loop.
 */
#include "HostFrame.h"

#include <algorithm>

#include "core/Exception.h"

namespace host {

namespace {
constexpr wchar_t kClass[] = L"DareHostFrame";
constexpr int kStatusHeight = 20;
constexpr UINT_PTR kCloseTimer = 1;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
}  // namespace

HostFrame::HostFrame(const std::wstring& title, int width, int height) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  // For a second frame this fails because the class exists already, which does no harm: the window
  // is created by class name.
  RegisterClassExW(&wc);
  window_ = CreateWindowExW(0, kClass, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            width > 0 ? width : CW_USEDEFAULT, height > 0 ? height : CW_USEDEFAULT,
                            nullptr, nullptr, wc.hInstance, this);
  if (!window_) throw core::EWin32Error(L"No se pudo crear la ventana del anfitrión");
  status_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0,
                            0, window_, nullptr, wc.hInstance, nullptr);
  SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               TRUE);
}

HostFrame::~HostFrame() {
  if (window_) DestroyWindow(window_);
}

void HostFrame::Embed(HWND child) {
  child_ = child;
  LONG style = GetWindowLongW(child, GWL_STYLE);
  // WS_CHILD and WS_POPUP exclude each other, and SetParent changes neither, so the style is
  // switched before the window gets its new parent.
  style = (style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU)) | WS_CHILD | WS_VISIBLE;
  SetWindowLongW(child, GWL_STYLE, style);
  SetParent(child, window_);
  Layout();
  ShowWindow(child, SW_SHOW);
}

void HostFrame::SetStatus(const std::wstring& text) { SetWindowTextW(status_, text.c_str()); }

void HostFrame::SetSizeFor(SIZE module, int width, int height) {
  // A module of 800 by 600 needs a client area of 800 by 620; the borders and caption are then
  // added around that.
  RECT outer{0, 0, module.cx, module.cy + kStatusHeight};
  AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (width <= 0) width = std::min(outer.right - outer.left, work.right - work.left);
  if (height <= 0) height = std::min(outer.bottom - outer.top, work.bottom - work.top);
  SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostFrame::CloseAfter(int milliseconds) {
  if (milliseconds > 0) SetTimer(window_, kCloseTimer, static_cast<UINT>(milliseconds), nullptr);
}

void HostFrame::Layout() {
  RECT r;
  GetClientRect(window_, &r);
  // With a client area 640 high, the module gets 620 and the status text sits at 622, 16 high.
  int h = r.bottom - r.top - kStatusHeight;
  MoveWindow(status_, 4, h + 2, r.right - 8, kStatusHeight - 4, TRUE);
  if (child_) {
    // Only moves the child to the corner; its size is left to the OnResize callback.
    SetWindowPos(child_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (OnResize) OnResize(r.right - r.left, h);
  }
}

LRESULT CALLBACK HostFrame::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The handle is stored here because messages arrive before CreateWindowExW returns. Those that
  // come even earlier find no object and get the default handling.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    reinterpret_cast<HostFrame*>(cs->lpCreateParams)->window_ = hwnd;
  }
  auto* self = reinterpret_cast<HostFrame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->Handle(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT HostFrame::Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE: Layout(); return 0;
    case WM_TIMER:
      if (wp == kCloseTimer) {
        // Timers repeat until killed. Posting WM_CLOSE then takes the same path as a user closing
        // the window, OnClosing included.
        KillTimer(window_, kCloseTimer);
        PostMessageW(window_, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_CLOSE:
      if (OnClosing) OnClosing();
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // Keeps the destructor from destroying the window a second time.
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace host
