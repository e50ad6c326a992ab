#include "core/DataSource.h"

#include <algorithm>

#include "core/DataSet.h"

namespace core {

DataSource::~DataSource() {
  if (dataSet_) dataSet_->Detach(*this);
  auto gone = std::move(goneListeners_);
  listeners_.clear();
  for (auto& [id, l] : gone) l();
}

void DataSource::SetDataSet(DataSet* dataSet) {
  if (dataSet_ == dataSet) return;
  if (dataSet_) dataSet_->Detach(*this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->Attach(*this);
  DataChanged();
}

int DataSource::Listen(Listener listener, Listener gone) {
  listeners_.emplace_back(nextId_, std::move(listener));
  if (gone) goneListeners_.emplace_back(nextId_, std::move(gone));
  return nextId_++;
}

void DataSource::Unlisten(int id) {
  auto same = [id](const auto& l) { return l.first == id; };
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), same), listeners_.end());
  goneListeners_.erase(std::remove_if(goneListeners_.begin(), goneListeners_.end(), same),
                       goneListeners_.end());
}

void DataSource::DataChanged() {
  auto listeners = listeners_;
  for (auto& [id, l] : listeners) l();
}

}  // namespace core
