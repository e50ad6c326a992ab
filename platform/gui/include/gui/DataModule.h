#pragma once
// A non-visual container of components (datasets, data sources, connections)
// made by Application::CreateForm like a form.
#include "gui/Control.h"

namespace gui {

class DataModule : public core::Component {
public:
  explicit DataModule(core::Component* owner) : core::Component(owner) {}

  // Run by Application::CreateForm once the module is fully constructed.
  NotifyEvent OnCreate;
};

}  // namespace gui
