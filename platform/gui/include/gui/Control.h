#pragma once
// A visual component: a window with a parent, bounds, caption, enabled and
// visible state, a font and a click event. The window is made lazily by
// Handle(), after its parent's; until then every setting is only stored.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/Component.h"
#include "gui/Export.h"
#include "gui/Font.h"
#include "gui/GdiObject.h"

namespace gui {

enum class Align { None, Top, Bottom, Left, Right, Client };
enum class Alignment { Left, Right, Center };

using NotifyEvent = std::function<void(core::Component& sender)>;

// An event bound to a handler method of a form: Handler(this, &TForm::Click).
template <class C>
NotifyEvent Handler(C* self, void (C::*method)(core::Component&)) {
  return [self, method](core::Component& sender) { (self->*method)(sender); };
}

class WinControl;
class Form;

// Where a control sits, as a layout table lists it: its parent and its bounds
// in the parent's client area. A control that sizes itself to its content (a
// label with auto size) is listed without a size.
struct Placement {
  WinControl* parent;
  int left, top;
  int width = 0, height = 0;
};

class GUI_API Control : public core::Component {
public:
  explicit Control(core::Component* owner);
  ~Control() override;

  WinControl* Parent() const { return parent_; }
  void SetParent(WinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  void Place(const Placement& p) {
    SetParent(p.parent);
    SetBounds(p.left, p.top, p.width, p.height);
  }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }

  Align GetAlign() const { return align_; }
  void SetAlign(Align align);

  // The caption; for edits, the text.
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(std::wstring caption);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);

  // The font in effect: the control's own once set, otherwise its parent's.
  const Font& GetFont() const;
  void SetFont(const Font& font);
  bool ParentFont() const { return parentFont_; }

  // Background colour: the parent's unless set (the button face at the top).
  COLORREF Color() const;
  void SetColor(COLORREF color);

  // Position among the parent's children for the Tab key; -1 without parent.
  int TabOrder() const;
  void SetTabOrder(int order);

  NotifyEvent OnClick;

  // The window, made (with its parents) when needed.
  virtual HWND Handle();
  bool HandleAllocated() const { return hwnd_ != nullptr; }
  // Redraws at once, without waiting for the message queue.
  void Repaint();
  // While deferred, a change of the control's state (its caption, its
  // values) and Repaint only note that the screen is behind; FlushPaint then
  // draws it. Reads of the state are current either way; a paint the system
  // asks for meanwhile draws the current state.
  void SetPaintDeferred(bool deferred);
  void FlushPaint();
  // While both are deferred, a window of our own class keeps its text
  // itself: WM_SETTEXT is still sent (hooks see every text) but answered
  // here, WM_GETTEXT answers the current text, and the system's copy follows
  // with the paint. Each copy set in the system is a round trip to the
  // wineserver, and the progress window's labels change at every row.
  void SetTextDeferred(bool deferred);
  // Runs the click as a user's click does, errors going to the application.
  void Click();
  // The form this control sits on, or null.
  Form* ParentForm();
  // Alt+key: whether this control answers to the key through its caption's
  // '&' letter (buttons do; labels and edits do not).
  virtual bool HandlesAccelerator(wchar_t key) const;

  // Window property that holds the component name as a global atom.
  static constexpr const wchar_t* kNameProperty = L"gui.name";

protected:
  struct CreateParams {
    const wchar_t* stockClass = nullptr;  // a system class, subclassed; else our own
    const wchar_t* ownClass = L"gui.Control";
    UINT classStyle = CS_HREDRAW | CS_VREDRAW;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
  };
  virtual CreateParams GetCreateParams() const;
  virtual HWND ParentWindowForCreate();
  // Called once the window exists and is bound (fonts, texts, children).
  virtual void HandleCreated() {}
  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);
  // Own window classes paint here; the background is already filled.
  virtual void Paint(HDC dc, const RECT& client) {}
  // Notifications the parent received from this control's window.
  virtual bool CommandFromParent(WORD code) { return false; }
  virtual bool NotifyFromParent(NMHDR& header, LRESULT& result) { return false; }
  virtual HBRUSH ColorFromParent(HDC dc);
  virtual void DrawItemFromParent(DRAWITEMSTRUCT& item) {}
  // Hooks after a change of the stored state.
  virtual void BoundsChanged();
  virtual void FontChanged();
  virtual void CaptionChanged();
  virtual void ColorChanged();
  virtual void DoClick();
  void NameChanged() override;

  HFONT FontHandle();
  HBRUSH BackgroundBrush();
  void DestroyHandle();
  // Puts the window where the stored bounds say (parent scroll included).
  void PlaceWindow();
  // The client area as the window has it, or as it will have it once made.
  virtual RECT ClientRect() const;
  void SetCaptionFromWindow(std::wstring caption) { caption_ = std::move(caption); }
  bool OwnClass() const { return hwnd_ && !subclassed_; }
  int Id() const { return id_; }

  HWND hwnd_ = nullptr;

private:
  void CatchUpText();
  bool paintDeferred_ = false;
  bool paintBehind_ = false;
  bool textDeferred_ = false;
  bool settingOwnText_ = false;  // the WM_SETTEXT under way is SetCaption's own
  bool textBehind_ = false;      // the window's own text not yet set to caption_
  friend class WinControl;
  static LRESULT CALLBACK ClassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                       DWORD_PTR data);
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  void CreateHandle();
  void Bind(HWND hwnd);
  void Unbind();
  void PublishName();
  void TakeIds(WinControl& root);
  void ParentFontChanged();
  void ParentColorChanged();

  WinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Align align_ = Align::None;
  std::wstring caption_;
  bool enabled_ = true;
  bool visible_ = true;
  Font font_;
  bool parentFont_ = true;
  COLORREF color_ = 0;
  bool parentColor_ = true;
  int id_ = 0;
  bool subclassed_ = false;
  ATOM nameAtom_ = 0;
  UniqueFont fontHandle_;
  UniqueBrush brush_;
};

// Finds the control bound to a window of this process, or null.
GUI_API Control* ControlFromHandle(HWND hwnd);
// The letter a caption underlines with '&' ("&Salir" gives 'S'), or 0.
GUI_API wchar_t AcceleratorChar(std::wstring_view caption);
// Whether a key (in any letter case) is that letter.
GUI_API bool IsAccelerator(wchar_t key, std::wstring_view caption);

}  // namespace gui
