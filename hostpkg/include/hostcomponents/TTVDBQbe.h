#pragma once
// Query-by-example component of the suite: names the dataset it queries.
#include "core/DataSet.h"
#include "gui/Control.h"

class TTVDBQbe : public gui::Control {
public:
  explicit TTVDBQbe(gui::Component* owner) : gui::Control(owner) { SetVisible(false); }

  // Not owned: the link is dropped when the dataset is freed first.
  gui::DataSet* Dataset() const { return dataset_; }
  void SetDataset(gui::DataSet* dataset) {
    if (dataset_) RemoveFreeNotification(*dataset_);
    dataset_ = dataset;
    if (dataset_) FreeNotification(*dataset_);
  }

protected:
  void Gone(gui::Component& component) override {
    if (&component == dataset_) dataset_ = nullptr;
    gui::Control::Gone(component);
  }

private:
  gui::DataSet* dataset_ = nullptr;
};
