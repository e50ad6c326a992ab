#pragma once
// A container that scrolls its children when they reach beyond its client
// area; scroll bars come and go as needed. Children keep their positions
// (Left, Top) in the scrolled content.
#include "gui/Export.h"
#include "gui/WinControl.h"

namespace gui {

class GUI_API ScrollBox : public WinControl {
public:
  explicit ScrollBox(core::Component* owner);

  bool Border() const { return border_; }
  // A sunken edge around the box (on by default).
  void SetBorder(bool border);
  int HorzPosition() const { return pos_.x; }
  int VertPosition() const { return pos_.y; }
  void ScrollTo(int x, int y);
  // The size the box needs to show all of its content without scroll bars:
  // the far edges of its children that are not aligned, and its own edge.
  SIZE SizeToShowAll() const;

protected:
  CreateParams GetCreateParams() const override;
  POINT ChildOrigin() const override { return {-pos_.x, -pos_.y}; }
  void ChildBoundsChanged(Control& child) override;
  void BoundsChanged() override;
  void HandleCreated() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
  SIZE Extent() const;
  void UpdateScrollBars();
  void Scroll(int bar, WORD code);

  bool border_ = true;
  POINT pos_{0, 0};
  bool updating_ = false;
};

}  // namespace gui
