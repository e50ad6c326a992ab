/*
 * Keeps one radio button per item and marks the one at itemIndex_, or none at -1. New items
 * rebuild the buttons, then lay them out and mark them; a new size, font or column count only lays
 * them out again. A user's click comes back through onPick to Picked, which goes through
 * SetItemIndex before Click.
 */
#include "gui/RadioGroup.h"

#include <algorithm>

#include "RadioButton.h"

namespace gui {

RadioGroup::RadioGroup(core::Component* owner) : GroupBox(owner) {}

void RadioGroup::SetItems(std::vector<std::wstring> items) {
  items_ = std::move(items);
  // Keeps the choice within a shorter list: index 4 with 2 items left becomes 1, and an empty list
  // gives -1.
  itemIndex_ = std::min(itemIndex_, static_cast<int>(items_.size()) - 1);
  MakeButtons();
}

void RadioGroup::SetColumns(int columns) {
  // At least 1, because ArrangeButtons divides by it.
  columns_ = std::clamp(columns, 1, 16);
  ArrangeButtons();
}

void RadioGroup::SetItemIndex(int index) {
  itemIndex_ = std::clamp(index, -1, static_cast<int>(items_.size()) - 1);
  CheckButtons();
}

void RadioGroup::MakeButtons() {
  for (Control* b : buttons_) Free(*b);
  buttons_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto& button = Add<detail::RadioButton>();
    button.SetCaption(items_[i]);
    button.onPick = [this, i] { Picked(static_cast<int>(i)); };
    button.SetParent(this);
    buttons_.push_back(&button);
  }
  ArrangeButtons();
  CheckButtons();
}

// Items run down the first column, then the next: ceil(n / columns) per
// column, the columns sharing the width, the rows the height under the caption.
void RadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  const int count = static_cast<int>(buttons_.size());
  // Seven items in 3 columns give (7 + 2) / 3 = 3 rows, so the columns hold 3, 3 and 1.
  const int perColumn = (count + columns_ - 1) / columns_;
  const int textHeight = TextHeight();
  const int columnWidth = std::max((Width() - 10) / columns_, 0);
  const int free = std::max(Height() - textHeight - 5, 0);
  const int rowHeight = free / perColumn;
  // Half the pixels left over by the row division go above the first row.
  const int topMargin = textHeight + 1 + (free % perColumn) / 2;
  for (int i = 0; i < count; ++i)
    buttons_[i]->SetBounds(8 + (i / perColumn) * columnWidth,
                           topMargin + (i % perColumn) * rowHeight, columnWidth, rowHeight);
}

void RadioGroup::CheckButtons() {
  for (size_t i = 0; i < buttons_.size(); ++i)
    static_cast<detail::RadioButton*>(buttons_[i])->SetChecked(static_cast<int>(i) == itemIndex_);
}

void RadioGroup::Picked(int index) {
  SetItemIndex(index);
  Click();
}

void RadioGroup::BoundsChanged() {
  GroupBox::BoundsChanged();
  ArrangeButtons();
}

void RadioGroup::FontChanged() {
  GroupBox::FontChanged();
  ArrangeButtons();
}

}  // namespace gui
