#pragma once
// A push button; Alt and the letter its caption underlines click it.
#include "gui/Export.h"
#include "gui/WinControl.h"

namespace gui {

class GUI_API Button : public WinControl {
public:
  explicit Button(core::Component* owner);
  bool HandlesAccelerator(wchar_t key) const override;

protected:
  CreateParams GetCreateParams() const override;
  bool CommandFromParent(WORD code) override;
};

}  // namespace gui
