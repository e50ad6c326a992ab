#pragma once
// A group box of radio buttons, one per item, laid out in columns; at most
// one is selected. OnClick runs when the user picks an item.
#include <string>
#include <vector>

#include "gui/Export.h"
#include "gui/GroupBox.h"

namespace gui {

class GUI_API RadioGroup : public GroupBox {
public:
  explicit RadioGroup(core::Component* owner);

  const std::vector<std::wstring>& Items() const { return items_; }
  void SetItems(std::vector<std::wstring> items);
  int Columns() const { return columns_; }
  void SetColumns(int columns);
  // -1 when nothing is selected; values are kept within -1 .. items - 1.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);

protected:
  void BoundsChanged() override;
  void FontChanged() override;

private:
  void MakeButtons();
  void ArrangeButtons();
  void CheckButtons();
  void Picked(int index);

  std::vector<std::wstring> items_;
  std::vector<Control*> buttons_;  // owned by this group as components
  int columns_ = 1;
  int itemIndex_ = -1;
};

}  // namespace gui
