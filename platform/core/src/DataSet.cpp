#include "core/DataSet.h"

#include <algorithm>

#include "core/DataSource.h"

namespace core {

DataSet::~DataSet() {
  auto sources = sources_;
  for (DataSource* s : sources) s->DataSetGone();
}

void DataSet::Attach(DataSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end())
    sources_.push_back(&source);
}

void DataSet::Detach(DataSource& source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

void DataSet::EnableControls() {
  if (holds_ == 0 || --holds_ > 0 || !changedWhileHeld_) return;
  changedWhileHeld_ = false;
  NotifyDataChanged();
}

void DataSet::NotifyDataChanged() {
  if (holds_ > 0) {
    changedWhileHeld_ = true;
    return;
  }
  auto sources = sources_;
  for (DataSource* s : sources) s->DataChanged();
}

}  // namespace core
