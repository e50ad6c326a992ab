#pragma once
// One button of a radio group. The group checks the buttons itself, so the
// button only reports the user's click.
#include <functional>

#include "gui/WinControl.h"

namespace gui::detail {

class RadioButton : public WinControl {
public:
  explicit RadioButton(core::Component* owner) : WinControl(owner) {}
  std::function<void()> onPick;
  void SetChecked(bool checked);

protected:
  CreateParams GetCreateParams() const override;
  void HandleCreated() override;
  bool CommandFromParent(WORD code) override;

private:
  bool checked_ = false;
};

}  // namespace gui::detail
