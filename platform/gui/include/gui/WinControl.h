#pragma once
// A control that holds other controls: it makes their windows after its own
// and lays out those aligned to its edges or filling it.
#include <vector>

#include "gui/Control.h"
#include "gui/Export.h"

namespace gui {

class GUI_API WinControl : public Control {
public:
  explicit WinControl(core::Component* owner);
  ~WinControl() override;

  // Children in the order they were given this parent.
  const std::vector<Control*>& Children() const { return children_; }
  // Re-lays the aligned children in the area AlignRect() gives.
  void Realign();

protected:
  // The area aligned children share (the client area, less any frame).
  virtual RECT AlignRect();
  // Offset of the children's windows from their stored positions (scrolling).
  virtual POINT ChildOrigin() const { return {0, 0}; }
  virtual void ChildBoundsChanged(Control& child) {}
  void HandleCreated() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void BoundsChanged() override;
  void FontChanged() override;
  void ColorChanged() override;
  // Moves every child window after the origin changed.
  void PlaceChildren();

private:
  friend class Control;
  void AddChild(Control& child);
  void RemoveChild(Control& child);
  void OrderChildWindows();
  bool ReflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  std::vector<Control*> children_;
  std::vector<Control*> tabOrder_;
  int nextChildId_ = 100;
  bool aligning_ = false;
};

}  // namespace gui
