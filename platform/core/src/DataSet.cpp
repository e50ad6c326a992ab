#include "core/DataSet.h"

#include <algorithm>
#include <vector>

#include "core/DataSource.h"

namespace core {

void DataSet::EnableControls() {
  if (holds_ == 0 || --holds_ > 0 || !changedWhileHeld_) return;
  changedWhileHeld_ = false;
  NotifyDataChanged();
}

// The data sources are the linked components that are data sources of this
// dataset: their link to it is the only record kept. A listener may free or
// relink another of them meanwhile, so each is looked at only while it is
// still linked, and told once.
void DataSet::NotifyDataChanged() {
  if (holds_ > 0) {
    changedWhileHeld_ = true;
    return;
  }
  const std::vector<Component*> linked = Linked();
  std::vector<Component*> told;
  for (Component* c : linked) {
    if (std::ranges::find(Linked(), c) == Linked().end() ||
        std::ranges::find(told, c) != told.end())
      continue;
    auto* source = dynamic_cast<DataSource*>(c);
    if (!source || source->GetDataSet() != this) continue;
    told.push_back(c);
    source->DataChanged();
  }
}

}  // namespace core
