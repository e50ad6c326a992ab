#pragma once
// A form: a top-level window shown modelessly, or a child window embedded in
// a host's window. Its bounds are the outer window's (frame included); the
// client size is what the controls get.
#include <functional>

#include "gui/Export.h"
#include "gui/WinControl.h"

namespace gui {

enum class BorderStyle { Sizeable, Single, None };
enum class Position { Designed, ScreenCenter };

class GUI_API Form : public WinControl {
public:
  explicit Form(core::Component* owner);
  ~Form() override;

  void SetClientSize(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;

  BorderStyle GetBorderStyle() const { return borderStyle_; }
  // Keeps the client size: the outer size follows the new frame.
  void SetBorderStyle(BorderStyle style);
  void SetPosition(Position position) { position_ = position; }

  // Embeds the form as a child window of a host's window (null: top-level again).
  void SetParentWindow(HWND parent);
  HWND ParentWindow() const { return parentWindow_; }

  void Show();
  void Hide();
  // Hides the form; freeing it is its owner's business.
  void Close();
  bool Showing() const;
  void SetVisible(bool visible) override;

  // Alt+key on any of the form's windows: clicks the enabled, visible
  // control whose caption underlines that letter. False when none does.
  bool DispatchAccelerator(wchar_t key);

  // Run by Application::CreateForm once the form is fully constructed.
  NotifyEvent OnCreate;

  // Marks an event handler of the form, or of one of its controls, as
  // running. Control::Click opens one for every click; a handler that pumps
  // the queue opens its own, so that a direct call is covered too.
  class GUI_API EventScope {
  public:
    explicit EventScope(Form* form);
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
    ~EventScope();

  private:
    Form* form_;
  };
  bool HandlingEvent() const { return eventDepth_ > 0; }
  // Runs the action at once when no handler of the form runs, otherwise as
  // soon as the last one has returned: work that frees the form (an unload
  // asked for from inside a handler's message pump) waits for it this way.
  // The action may free the form. A later call replaces a waiting action.
  void AfterEvents(std::function<void()> action);

protected:
  CreateParams GetCreateParams() const override;
  HWND ParentWindowForCreate() override;
  RECT ClientRect() const override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
  SIZE FrameSize() const;
  void CenterOnScreen();
  void SyncBoundsFromWindow();
  void ApplyStyle();

  BorderStyle borderStyle_ = BorderStyle::Sizeable;
  Position position_ = Position::Designed;
  HWND parentWindow_ = nullptr;
  bool syncing_ = false;
  int eventDepth_ = 0;
  std::function<void()> afterEvents_;
};

}  // namespace gui
