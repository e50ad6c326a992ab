/*
 * Runs a window that is either top-level or embedded in a parent, and keeps its stored bounds and
 * the real window in step. Sizes are often given for the client area, so FrameSize converts
 * between client and outer size, with or without a window. Moves made from outside arrive in
 * WndProc and flow back through SyncBoundsFromWindow, with syncing_ stopping the echo. EventScope
 * counts nested event handlers, so that an action passed to AfterEvents can wait until the
 * outermost one has ended.
 */
#include "gui/Form.h"

#include <functional>
#include <utility>

#include "core/Exception.h"
#include "core/FlagScope.h"
#include "gui/Application.h"

namespace gui {

namespace {

// Visible, enabled controls of a form, depth first, in tab order.
bool FindAccelerator(const WinControl& parent, wchar_t key, Control*& found) {
  for (Control* c : parent.Children()) {
    // Skipping a hidden or disabled container also skips everything inside it.
    if (!c->Visible() || !c->Enabled()) continue;
    if (c->HandlesAccelerator(key)) {
      found = c;
      return true;
    }
    if (auto* w = dynamic_cast<WinControl*>(c); w && FindAccelerator(*w, key, found)) return true;
  }
  return false;
}

}  // namespace

Form::Form(core::Component* owner) : WinControl(owner) {
  SetVisible(false);
  SetClientSize(320, 240);
}

// The window goes while this object is still a Form, so virtual calls made during its destruction
// can still reach Form's overrides.
Form::~Form() { DestroyHandle(); }

Control::CreateParams Form::GetCreateParams() const {
  CreateParams cp;
  cp.ownClass = L"gui.Form";
  cp.classStyle = CS_DBLCLKS;
  cp.exStyle = WS_EX_CONTROLPARENT;
  DWORD frame = 0;
  switch (borderStyle_) {
    case BorderStyle::Sizeable: frame = WS_OVERLAPPEDWINDOW; break;
    case BorderStyle::Single: frame = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX; break;
    case BorderStyle::None: frame = 0; break;
  }
  if (parentWindow_ || Parent()) cp.style = WS_CHILD | frame;
  else cp.style = borderStyle_ == BorderStyle::None ? WS_POPUP : frame;
  cp.style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  return cp;
}

HWND Form::ParentWindowForCreate() {
  if (Parent()) return WinControl::ParentWindowForCreate();
  return parentWindow_;
}

// A live window is measured as outer minus client size. Without one, AdjustWindowRectEx grows an
// empty rectangle by the borders, so the result is the frame itself.
SIZE Form::FrameSize() const {
  if (hwnd_) {
    RECT outer, client;
    GetWindowRect(hwnd_, &outer);
    GetClientRect(hwnd_, &client);
    return {(outer.right - outer.left) - client.right, (outer.bottom - outer.top) - client.bottom};
  }
  CreateParams cp = GetCreateParams();
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, cp.style, FALSE, cp.exStyle);
  return {r.right - r.left, r.bottom - r.top};
}

RECT Form::ClientRect() const {
  if (hwnd_) return WinControl::ClientRect();
  SIZE frame = FrameSize();
  return {0, 0, std::max<LONG>(Width() - frame.cx, 0), std::max<LONG>(Height() - frame.cy, 0)};
}

void Form::SetClientSize(int width, int height) {
  SIZE frame = FrameSize();
  SetBounds(Left(), Top(), width + frame.cx, height + frame.cy);
}

int Form::ClientWidth() const { return ClientRect().right; }
int Form::ClientHeight() const { return ClientRect().bottom; }

void Form::SetBorderStyle(BorderStyle style) {
  if (style == borderStyle_) return;
  // Read before the style changes, because the client size depends on the old frame; SetClientSize
  // then restores it around the new one.
  int width = ClientWidth(), height = ClientHeight();
  borderStyle_ = style;
  ApplyStyle();
  SetClientSize(width, height);
}

void Form::SetParentWindow(HWND parent) {
  if (parent == parentWindow_) return;
  int width = ClientWidth(), height = ClientHeight();
  parentWindow_ = parent;
  if (hwnd_) {
    // The child or top-level nature of a window is fixed at its creation.
    DestroyHandle();
    // A hidden form is left without a window here; Show asks Handle() for one.
    if (Visible()) Show();
  }
  SetClientSize(width, height);
}

void Form::ApplyStyle() {
  if (!hwnd_) return;
  // GetCreateParams does not carry WS_VISIBLE, so without this bit the style of a shown window
  // would say it is hidden.
  DWORD visible = GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE;
  SetWindowLongW(hwnd_, GWL_STYLE, GetCreateParams().style | visible);
  // SWP_FRAMECHANGED makes Windows recompute the frame, which it does not do for a style change
  // alone.
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Form::CenterOnScreen() {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Inside a host window the position is relative to the host's client area, so that area replaces
  // the screen.
  if (parentWindow_) GetClientRect(parentWindow_, &area);
  SetBounds(area.left + (area.right - area.left - Width()) / 2,
            area.top + (area.bottom - area.top - Height()) / 2, Width(), Height());
}

void Form::Show() {
  // Calls the base version explicitly: Form::SetVisible(true) leads back to Show and would recurse
  // without end.
  WinControl::SetVisible(true);
  Handle();
  if (position_ == Position::ScreenCenter) CenterOnScreen();
  if (parentWindow_ || Parent()) {
    // SW_SHOWNA shows an embedded form without activating it.
    ShowWindow(hwnd_, SW_SHOWNA);
    return;
  }
  ShowWindow(hwnd_, SW_SHOW);
  // A modeless form that is shown again comes to the front.
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd_);
}

void Form::Hide() { WinControl::SetVisible(false); }

void Form::Close() { Hide(); }

bool Form::Showing() const { return hwnd_ && IsWindowVisible(hwnd_); }

void Form::SetVisible(bool visible) {
  if (visible) Show();
  else Hide();
}

Form::EventScope::EventScope(Form* form) : form_(form) {
  if (form_) ++form_->eventDepth_;
}

Form::EventScope::~EventScope() {
  // Only the outermost scope goes on: with two nested scopes the inner one lowers the depth from 2
  // to 1 and returns.
  if (!form_ || --form_->eventDepth_ > 0 || !form_->afterEvents_) return;
  // Taken out first: the action may free the form and this scope's owner.
  std::function<void()> action = std::move(form_->afterEvents_);
  // A moved-from std::function has an unspecified value, so it is cleared to keep the action from
  // running twice.
  form_->afterEvents_ = nullptr;
  // Nothing may leave a destructor: what the action throws is shown by the
  // application, as an error of any handler is.
  GetApplication().Guard(action);
}

void Form::AfterEvents(std::function<void()> action) {
  if (HandlingEvent()) {
    // There is one slot: a second action set while an event is handled replaces the first.
    afterEvents_ = std::move(action);
    return;
  }
  if (action) action();
}

bool Form::DispatchAccelerator(wchar_t key) {
  Control* found = nullptr;
  if (!FindAccelerator(*this, key, found)) return false;
  // Focus moves before the click, so the control losing it gets its WM_KILLFOCUS first. A control
  // without a window is just clicked.
  if (found->HandleAllocated()) SetFocus(found->Handle());
  found->Click();
  return true;
}

void Form::SyncBoundsFromWindow() {
  // A minimised window reports a parked position, which must not overwrite the stored bounds.
  if (!hwnd_ || IsIconic(hwnd_)) return;
  RECT r;
  GetWindowRect(hwnd_, &r);
  // GetParent also returns the owner of a popup, hence the WS_CHILD test; only a child's bounds
  // are relative to its parent.
  if (HWND parent = GetParent(hwnd_); parent && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD))
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  {
    // If SetBounds causes another WM_WINDOWPOSCHANGED, WndProc sees the flag and does not sync
    // again.
    core::FlagScope syncing(syncing_);
    SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  Realign();
}

LRESULT Form::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Returning without the default handling keeps the window alive, since that would destroy it;
    // the form is only hidden.
    case WM_CLOSE: Close(); return 0;
    case WM_WINDOWPOSCHANGED: {
      // Someone else (the user, a host) moved or sized the window.
      LRESULT r = WinControl::WndProc(msg, wp, lp);
      if (!syncing_) SyncBoundsFromWindow();
      return r;
    }
  }
  return WinControl::WndProc(msg, wp, lp);
}

}  // namespace gui
