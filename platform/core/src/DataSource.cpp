/*
 * Links a data source to a dataset and passes changes on to its listeners.
 */
#include "core/DataSource.h"

#include <algorithm>

#include "core/DataSet.h"

namespace core {

void DataSource::SetDataSet(DataSet* dataSet) {
  if (GetDataSet() == dataSet) return;
  dataSet_.Set(dataSet);
  DataChanged();
}

int DataSource::Listen(Listener listener) {
  listeners_.emplace_back(nextId_, std::move(listener));
  return nextId_++;
}

void DataSource::Unlisten(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void DataSource::DataChanged() {
  // Works on a copy, so a listener may add or remove listeners while being called.
  auto listeners = listeners_;
  for (auto& [id, l] : listeners) l();
}

}  // namespace core
