#pragma once
// Query-by-example component of the suite: names the dataset it queries.
#include "core/DataSet.h"
#include "gui/Control.h"

class TTVDBQbe : public gui::Control {
public:
  explicit TTVDBQbe(gui::Component* owner) : gui::Control(owner) { SetVisible(false); }

  // Not owned: null once the dataset is freed.
  gui::DataSet* Dataset() const { return dataset_.Get(); }
  void SetDataset(gui::DataSet* dataset) { dataset_.Set(dataset); }

private:
  gui::ComponentLink<gui::DataSet> dataset_{*this};
};
