#pragma once
// A container with an optional raised bevel and a caption centred on it.
#include "gui/Export.h"
#include "gui/WinControl.h"

namespace gui {

class GUI_API Panel : public WinControl {
public:
  explicit Panel(core::Component* owner);

  bool Bevel() const { return bevel_; }
  // A one-pixel raised edge (on by default); aligned children stay inside it.
  void SetBevel(bool bevel);

protected:
  CreateParams GetCreateParams() const override;
  RECT AlignRect() override;
  void Paint(HDC dc, const RECT& client) override;

private:
  bool bevel_ = true;
};

}  // namespace gui
