#pragma once
// Query-by-example component of the suite: names the dataset it queries.
#include "core/DataSet.h"
#include "gui/Control.h"

class TTVDBQbe : public gui::Control {
public:
  explicit TTVDBQbe(core::Component* owner) : gui::Control(owner) { SetVisible(false); }

  // Not owned: null once the dataset is freed.
  core::DataSet* Dataset() const { return dataset_.Get(); }
  void SetDataset(core::DataSet* dataset) { dataset_.Set(dataset); }

private:
  core::ComponentLink<core::DataSet> dataset_{*this};
};
