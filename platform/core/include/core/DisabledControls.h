#pragma once
// Holds a dataset's data-aware controls for a scope: a walk over many rows
// then draws nothing at each step, and the controls show the final state
// once the scope ends, however it ends (an exception included).
#include "core/DataSet.h"

namespace core {

class DisabledControls {
public:
  explicit DisabledControls(DataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
  ~DisabledControls() { dataSet_.EnableControls(); }
  DisabledControls(const DisabledControls&) = delete;
  DisabledControls& operator=(const DisabledControls&) = delete;

private:
  DataSet& dataSet_;
};

}  // namespace core
