/*
 * Links a data set to a list of listeners: replacing the set detaches from the old one, attaches
 * to the new one and calls the listeners.
 */
#include "gui/DataSource.h"

#include <algorithm>

#include "gui/DataSet.h"

namespace gui {

DataSource::~DataSource() {
  if (dataSet_) dataSet_->Detach(*this);
}

void DataSource::SetDataSet(DataSet* dataSet) {
  if (dataSet_ == dataSet) return;
  if (dataSet_) dataSet_->Detach(*this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->Attach(*this);
  DataChanged();
}

int DataSource::Listen(Listener listener) {
  listeners_.emplace_back(nextId_, std::move(listener));
  return nextId_++;
}

void DataSource::Unlisten(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [id](const auto& l) { return l.first == id; }),
                   listeners_.end());
}

void DataSource::DataChanged() {
  // Iterates over a copy, so a listener may call Listen or Unlisten without breaking the loop.
  auto listeners = listeners_;
  for (auto& [id, l] : listeners) l();
}

}  // namespace gui
