/*
 * Ties a control object to a window that is made on demand and can be destroyed and made again,
 * while the object keeps bounds, caption, font and colour. CreateHandle gets the parent's window
 * first, then creates and binds its own. Messages enter through ClassProc for the library's window
 * classes and through SubclassProc for system ones; both lead to Dispatch, which guards WndProc
 * and unbinds the object on WM_NCDESTROY. Setters store the value first, then update the window if
 * there is one, and virtual hooks such as BoundsChanged let derived classes follow.
 */
#include "gui/Control.h"

#include <commctrl.h>

#include <algorithm>

#include "WindowClass.h"
#include "core/Exception.h"
#include "core/FlagScope.h"
#include "core/Win32Check.h"
#include "gui/Application.h"
#include "gui/Form.h"
#include "gui/WinControl.h"

namespace gui {

namespace {

// WM_GETTEXT's answer: as much of text as fits with its terminator, and the
// characters copied.
LRESULT CopyText(const std::wstring& text, wchar_t* out, size_t room) {
  // The room counts the terminator: "abcdef" with room for 4 copies "abc" and answers 3.
  if (!out || room == 0) return 0;
  const size_t n = std::min(text.size(), room - 1);
  text.copy(out, n);
  out[n] = L'\0';
  return static_cast<LRESULT>(n);
}

// Window property that points back to the control object (this process only).
constexpr const wchar_t* kControlProperty = L"gui.control";
// The procedure and this id together identify the subclass, so removing it must give the same
// pair.
constexpr UINT_PTR kSubclassId = 1;

// Ends the painting of a window however the paint code ends.
class PaintScope {
public:
  explicit PaintScope(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {}
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  ~PaintScope() { EndPaint(hwnd_, &ps_); }
  HDC dc() const { return dc_; }

private:
  HWND hwnd_;
  // Must stay declared before dc_: BeginPaint fills it while dc_ is initialised, and a later
  // initialisation would wipe what EndPaint needs.
  PAINTSTRUCT ps_{};
  HDC dc_;
};

}  // namespace

Control* ControlFromHandle(HWND hwnd) {
  return hwnd ? static_cast<Control*>(GetPropW(hwnd, kControlProperty)) : nullptr;
}

// Returns 0 when no letter is marked. "Save && &Exit" gives 'E', as the doubled pair is skipped; a
// lone '&' at the end marks nothing.
wchar_t AcceleratorChar(std::wstring_view caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return caption[i + 1];
    ++i;  // "&&" is a literal ampersand
  }
  return 0;
}

bool IsAccelerator(wchar_t key, std::wstring_view caption) {
  wchar_t mine = AcceleratorChar(caption);
  if (!mine || !key) return false;
  // CharUpperW takes a single character in place of a string pointer when the upper bits are zero,
  // and returns it the same way.
  auto upper = [](wchar_t c) {
    return static_cast<wchar_t>(
        reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(c)))));
  };
  return upper(mine) == upper(key);
}

Control::Control(core::Component* owner)
    : core::Component(owner), color_(GetSysColor(COLOR_BTNFACE)) {}

Control::~Control() {
  // Messages sent while the window goes down here reach Control's own WndProc, since the derived
  // parts are already destroyed.
  DestroyHandle();
  if (!parent_) return;
  parent_->RemoveChild(*this);
  if (align_ != Align::None) parent_->Realign();  // give the space back
}

void Control::SetParent(WinControl* parent) {
  if (parent == parent_) return;
  // A loop in the parent chain would make the walks up to the root, here and in ParentForm, run
  // forever.
  for (Control* p = parent; p; p = p->parent_)
    if (p == this) throw core::Exception(L"Un control no puede ser su propio padre");
  DestroyHandle();
  if (WinControl* old = std::exchange(parent_, nullptr)) {
    old->RemoveChild(*this);
    if (align_ != Align::None) old->Realign();
  }
  parent_ = parent;
  if (!parent_) return;
  parent_->AddChild(*this);
  WinControl* root = parent_;
  while (root->parent_) root = root->parent_;
  TakeIds(*root);
  if (parentFont_) FontChanged();
  if (parentColor_) ColorChanged();
  if (align_ != Align::None) parent_->Realign();
  parent_->ChildBoundsChanged(*this);
  // Comes last, so that the window is created with its new id and the bounds the layout has just
  // given it.
  if (parent_->HandleAllocated()) CreateHandle();
}

// Ids are unique in the whole tree of windows, so tests can find a control by
// its id: a subtree joining a tree takes new ones from its root, whatever
// order it was built in. Its windows went with DestroyHandle, so none carries
// an old id.
void Control::TakeIds(WinControl& root) {
  // Numbers run depth first: with the root's counter at 100, a panel with two children takes 100,
  // the children 101 and 102, and the next control to join 103.
  id_ = root.nextChildId_++;
  if (auto* self = dynamic_cast<WinControl*>(this))
    for (Control* child : self->children_) child->TakeIds(root);
}

void Control::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // The window moves before BoundsChanged runs, because ClientRect asks the window for its size
  // once there is one.
  PlaceWindow();
  BoundsChanged();
}

void Control::PlaceWindow() {
  if (!hwnd_) return;
  // Stored positions are those in the parent's content: a child with Top 200 in a ScrollBox
  // scrolled down by 150 has its window at 50.
  POINT origin = parent_ ? parent_->ChildOrigin() : POINT{0, 0};
  SetWindowPos(hwnd_, nullptr, left_ + origin.x, top_ + origin.y, width_, height_,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::BoundsChanged() {
  if (!parent_) return;
  if (align_ != Align::None) parent_->Realign();
  parent_->ChildBoundsChanged(*this);
}

RECT Control::ClientRect() const {
  RECT r{0, 0, width_, height_};
  if (hwnd_) {
    GetClientRect(hwnd_, &r);
    return r;
  }
  // Without a window the frame is worked out from the styles: adjusting an empty rectangle yields
  // the frame's thickness. A plain WS_BORDER gives -1 to 1, so a width of 100 leaves 98. A control
  // smaller than its frame gets 0.
  CreateParams cp = GetCreateParams();
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, cp.style, FALSE, cp.exStyle);
  r.right -= frame.right - frame.left;
  r.bottom -= frame.bottom - frame.top;
  r.right = std::max<LONG>(r.right, 0);
  r.bottom = std::max<LONG>(r.bottom, 0);
  return r;
}

void Control::SetAlign(Align align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->Realign();
}

void Control::SetCaption(std::wstring caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  if (hwnd_ && textDeferred_ && paintDeferred_ && OwnClass()) {
    // Told as any text is (hooks see WM_SETTEXT), kept by WndProc alone.
    textBehind_ = true;
    core::FlagScope own(settingOwnText_);
    SendMessageW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption_.c_str()));
  } else if (hwnd_) {
    SetWindowTextW(hwnd_, caption_.c_str());
  }
  CaptionChanged();
}

void Control::CaptionChanged() {
  if (paintDeferred_) paintBehind_ = true;
  else if (OwnClass()) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!hwnd_) return;
  EnableWindow(hwnd_, enabled);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // SW_SHOWNA shows the window without activating it.
  if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  if (!parent_) return;
  if (align_ != Align::None) parent_->Realign();
  parent_->ChildBoundsChanged(*this);
}

// Climbs to the nearest ancestor that has its own font, or that has no parent.
const Font& Control::GetFont() const { return parentFont_ && parent_ ? parent_->GetFont() : font_; }

void Control::SetFont(const Font& font) {
  font_ = font;
  parentFont_ = false;
  FontChanged();
}

void Control::FontChanged() {
  // Dropped even when there is no window, so that the next FontHandle call builds the font afresh.
  fontHandle_.reset();
  if (!hwnd_) return;
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::ParentFontChanged() {
  if (parentFont_) FontChanged();
}

HFONT Control::FontHandle() {
  if (!fontHandle_) fontHandle_ = CreateFontHandle(GetFont());
  return fontHandle_.get();
}

COLORREF Control::Color() const { return parentColor_ && parent_ ? parent_->Color() : color_; }

void Control::SetColor(COLORREF color) {
  color_ = color;
  parentColor_ = false;
  ColorChanged();
}

void Control::ColorChanged() {
  brush_.reset();
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::ParentColorChanged() {
  if (parentColor_) ColorChanged();
}

HBRUSH Control::BackgroundBrush() {
  if (!brush_) brush_.reset(CreateSolidBrush(Color()));
  return brush_.get();
}

HBRUSH Control::ColorFromParent(HDC dc) {
  SetBkColor(dc, Color());
  SetTextColor(dc, GetFont().color);
  // The brush stays the control's own and lasts until the next colour change; the caller must not
  // delete it.
  return BackgroundBrush();
}

int Control::TabOrder() const {
  if (!parent_) return -1;
  const auto& order = parent_->tabOrder_;
  return static_cast<int>(std::find(order.begin(), order.end(), this) - order.begin());
}

void Control::SetTabOrder(int order) {
  if (!parent_) return;
  auto& list = parent_->tabOrder_;
  // Relies on the control being in its parent's list, as erasing the end iterator is undefined.
  list.erase(std::find(list.begin(), list.end(), this));
  // Clamped after the removal: among three children the list now holds two, so an order of 5
  // becomes 2, the last place.
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
  parent_->OrderChildWindows();
}

HWND Control::Handle() {
  if (!hwnd_) CreateHandle();
  return hwnd_;
}

HWND Control::ParentWindowForCreate() {
  if (!parent_) throw core::Exception(L"El control '" + Name() + L"' no tiene ventana padre");
  // Handle() creates a missing parent window, which in turn asks for its own parent's, so the
  // chain is built from the top down.
  return parent_->Handle();
}

Control::CreateParams Control::GetCreateParams() const { return CreateParams{}; }

void Control::CreateHandle() {
  HWND parentWindow = ParentWindowForCreate();
  if (hwnd_) return;  // making the parent made its children, this one too
  CreateParams cp = GetCreateParams();
  if (cp.stockClass) detail::EnsureCommonControls();
  const wchar_t* cls = cp.stockClass
                           ? cp.stockClass
                           : detail::EnsureWindowClass(cp.ownClass, cp.classStyle, &ClassProc);
  DWORD style = cp.style;
  // Windows without WS_CHILD are created hidden, whatever visible_ says.
  if (visible_ && (style & WS_CHILD)) style |= WS_VISIBLE;
  if (!enabled_) style |= WS_DISABLED;
  POINT origin = parent_ ? parent_->ChildOrigin() : POINT{0, 0};
  // CreateWindowEx reads this argument as the id of a child window but as a menu for any other,
  // hence the null.
  HMENU id = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)) : nullptr;
  HWND hwnd =
      CreateWindowExW(cp.exStyle, cls, caption_.c_str(), style, left_ + origin.x, top_ + origin.y,
                      width_, height_, parentWindow, id, detail::GuiModule(), this);
  if (!hwnd) core::ThrowLastError(L"CreateWindowEx");
  // A window of the library's own class was bound by ClassProc during WM_NCCREATE. A system class
  // has its own procedure, so it is bound and subclassed here, and messages sent during its
  // creation do not reach WndProc.
  if (cp.stockClass) {
    Bind(hwnd);
    if (!SetWindowSubclass(hwnd, &SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
      Unbind();
      DestroyWindow(hwnd);
      throw core::EWin32Error(L"SetWindowSubclass falló para el control '" + Name() + L"'");
    }
    subclassed_ = true;
  }
  PublishName();
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  // Runs last, when the window is bound, named and has its font, because overrides may use all of
  // these.
  HandleCreated();
}

void Control::Bind(HWND hwnd) {
  hwnd_ = hwnd;
  SetPropW(hwnd, kControlProperty, this);
}

void Control::Unbind() {
  if (!hwnd_) return;
  RemovePropW(hwnd_, kControlProperty);
  if (nameAtom_) {
    RemovePropW(hwnd_, kNameProperty);
    // Global atoms outlive the window and the process, so each one added has to be deleted
    // explicitly.
    GlobalDeleteAtom(std::exchange(nameAtom_, 0));
  }
  // With the user data cleared, ClassProc passes any later message to DefWindowProc and no longer
  // touches the object.
  if (subclassed_) RemoveWindowSubclass(hwnd_, &SubclassProc, kSubclassId);
  else SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  subclassed_ = false;
  hwnd_ = nullptr;
}

void Control::DestroyHandle() {
  if (!hwnd_) return;
  // On success hwnd_ is already null here: DestroyWindow sends WM_NCDESTROY, and Dispatch unbinds
  // on it.
  if (!DestroyWindow(hwnd_)) Unbind();  // e.g. the window is already gone
}

void Control::NameChanged() { PublishName(); }

void Control::PublishName() {
  if (!hwnd_) return;
  if (nameAtom_) {
    RemovePropW(hwnd_, kNameProperty);
    GlobalDeleteAtom(std::exchange(nameAtom_, 0));
  }
  if (Name().empty()) return;
  // A global atom can be turned back into its text by other processes too. If none can be added,
  // the name stays unpublished and no error is raised.
  nameAtom_ = GlobalAddAtomW(Name().c_str());
  if (nameAtom_)
    SetPropW(hwnd_, kNameProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(nameAtom_)));
}

void Control::Repaint() {
  if (paintDeferred_) {
    paintBehind_ = true;
    return;
  }
  if (!hwnd_) return;
  // RDW_UPDATENOW has the window painted before this returns, instead of when the queue next runs
  // dry.
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void Control::SetPaintDeferred(bool deferred) {
  paintDeferred_ = deferred;
  // However many repaints were asked for meanwhile, they end in a single one here.
  if (!deferred) FlushPaint();
}

void Control::SetTextDeferred(bool deferred) {
  textDeferred_ = deferred;
  if (!deferred) CatchUpText();
}

// The system's copy of the text, set without telling it again.
void Control::CatchUpText() {
  // Calls the default procedure directly, bypassing hooks and WndProc, which were told when the
  // caption was set.
  if (textBehind_ && hwnd_)
    DefWindowProcW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption_.c_str()));
  // Cleared even without a window, since CreateHandle passes the current caption to the new one.
  textBehind_ = false;
}

void Control::FlushPaint() {
  CatchUpText();
  if (!paintBehind_) return;
  // Cleared before the painting, which happens inside RedrawWindow, so that a request made during
  // it is kept.
  paintBehind_ = false;
  if (hwnd_) RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void Control::Click() {
  // Whatever the handler pumps (a message box, a calendar) may ask to free
  // the form; that waits until this click is over. Nothing here touches the
  // control after the scope has ended.
  Form::EventScope event(ParentForm());
  GetApplication().Guard([this] { DoClick(); });
}

void Control::DoClick() {
  // A copy, so that a handler may replace OnClick while it runs.
  if (NotifyEvent handler = OnClick) handler(*this);
}

// The search starts with the control itself, so a form finds itself; the result is null outside
// any form.
Form* Control::ParentForm() {
  for (Control* c = this; c; c = c->parent_)
    if (auto* form = dynamic_cast<Form*>(c)) return form;
  return nullptr;
}

bool Control::HandlesAccelerator(wchar_t) const { return false; }

LRESULT CALLBACK Control::ClassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Control* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<Control*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->Bind(hwnd);
  } else {
    self = reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  // There is no object yet for messages that precede WM_NCCREATE, such as the WM_GETMINMAXINFO of
  // a top-level window, and none after Unbind.
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Dispatch(msg, wp, lp);
}

LRESULT CALLBACK Control::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                       DWORD_PTR data) {
  return reinterpret_cast<Control*>(data)->Dispatch(msg, wp, lp);
}

// The one place where window messages enter the library's code: nothing
// thrown by a handler may unwind into the system's frames.
LRESULT Control::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  // Remains the answer if WndProc throws.
  LRESULT result = 0;
  GetApplication().Guard([&] { result = WndProc(msg, wp, lp); });
  // WM_NCDESTROY is the last message a window gets. Unbinding waits for WndProc, because
  // DefaultProc still needs hwnd_ and subclassed_.
  if (msg == WM_NCDESTROY) Unbind();
  return result;
}

LRESULT Control::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
  // A subclassed window has to go on to its system class's procedure; DefWindowProc would skip the
  // behaviour of that class.
  return subclassed_ ? DefSubclassProc(hwnd_, msg, wp, lp) : DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT Control::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETTEXT:
      if (!settingOwnText_) break;
      // Reports success while the system's copy of the text stays as it was; CatchUpText brings it
      // up to date later.
      return TRUE;
    case WM_GETTEXTLENGTH:
      // The system's copy is out of date here, so the length and the text are both answered from
      // caption_.
      if (!textBehind_) break;
      return static_cast<LRESULT>(caption_.size());
    case WM_GETTEXT:
      if (!textBehind_) break;
      return CopyText(caption_, reinterpret_cast<wchar_t*>(lp), static_cast<size_t>(wp));
    case WM_ERASEBKGND:
      if (!OwnClass()) break;
      {
        RECT r;
        GetClientRect(hwnd_, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, BackgroundBrush());
      }
      // Nonzero tells the system that the background has been erased.
      return 1;
    case WM_PAINT:
      if (!OwnClass()) break;
      {
        PaintScope paint(hwnd_);
        RECT r;
        GetClientRect(hwnd_, &r);
        Paint(paint.dc(), r);
      }
      return 0;
    case WM_PRINTCLIENT:
      if (!OwnClass()) break;
      {
        RECT r;
        GetClientRect(hwnd_, &r);
        // Draws into the caller's context without BeginPaint, so the background is filled here
        // together with the content.
        FillRect(reinterpret_cast<HDC>(wp), &r, BackgroundBrush());
        Paint(reinterpret_cast<HDC>(wp), r);
      }
      return 0;
    case WM_SYSCHAR:
      if (Form* form = ParentForm(); form && form->DispatchAccelerator(static_cast<wchar_t>(wp)))
        return 0;
      break;
    // Lets windows drawn by the library be clicked by message like a system button; a disabled one
    // takes the message and does nothing.
    case BM_CLICK:
      if (!OwnClass()) break;
      if (enabled_) Click();
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}

}  // namespace gui
