#pragma once
// A single-line text box; read-only edits can be filled only by code.
#include "gui/Export.h"
#include "gui/WinControl.h"

namespace gui {

class GUI_API Edit : public WinControl {
public:
  explicit Edit(core::Component* owner);

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  // The text: the caption of an edit, kept current while the user types.
  std::wstring Text() const { return Caption(); }
  void SetText(std::wstring text) { SetCaption(std::move(text)); }

  NotifyEvent OnChange;

protected:
  CreateParams GetCreateParams() const override;
  void HandleCreated() override;
  bool CommandFromParent(WORD code) override;
  HBRUSH ColorFromParent(HDC dc) override;

private:
  bool readOnly_ = false;
};

}  // namespace gui
