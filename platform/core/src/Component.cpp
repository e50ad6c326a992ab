#include "core/Component.h"

#include <algorithm>

namespace gui {

Component::~Component() {
  while (!components_.empty()) components_.pop_back();
}

Component& Component::Adopt(std::unique_ptr<Component> component) {
  components_.push_back(std::move(component));
  return *components_.back();
}

bool Component::Free(Component& component) {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [&](const auto& c) { return c.get() == &component; });
  if (it == components_.end()) return false;
  std::unique_ptr<Component> doomed = std::move(*it);
  components_.erase(it);
  doomed.reset();
  return true;
}

Component* Component::FindComponent(std::wstring_view name) const {
  for (const auto& c : components_)
    if (c->Name() == name) return c.get();
  return nullptr;
}

}  // namespace gui
