#pragma once
// Query-by-example component of the suite: names the dataset it queries.
#include "gui/Control.h"
#include "core/DataSet.h"

class TTVDBQbe : public gui::Control {
public:
  explicit TTVDBQbe(gui::Component* owner) : gui::Control(owner) { SetVisible(false); }
  gui::DataSet* Dataset = nullptr;
};
