/*
 * Records each link on both sides, so whichever component dies first can find and tell the other.
 * Owned components sit in one list, searched from the front and emptied from the back after the
 * links are gone.
 */
#include "core/Component.h"

#include <algorithm>

namespace core {

Component::~Component() {
  while (!links_.empty()) {
    Component* other = links_.back();
    // Every copy goes from both sides before the callbacks run, so a peer linked twice hears once.
    std::erase(links_, other);
    std::erase(other->links_, this);
    for (detail::LinkSlot* slot : other->slots_) slot->TargetGone(*this);
    other->Gone(*this);
  }
  while (!components_.empty()) components_.pop_back();
}

void Component::FreeNotification(Component& other) {
  if (&other == this) return;
  links_.push_back(&other);
  other.links_.push_back(this);
}

namespace {
// Drops one entry: a pair linked twice stays linked once.
void EraseOne(std::vector<Component*>& links, Component* c) {
  auto it = std::find(links.begin(), links.end(), c);
  if (it != links.end()) links.erase(it);
}
}  // namespace

void Component::RemoveFreeNotification(Component& other) {
  EraseOne(links_, &other);
  EraseOne(other.links_, this);
}

Component& Component::Adopt(std::unique_ptr<Component> component) {
  components_.push_back(std::move(component));
  return *components_.back();
}

bool Component::Free(Component& component) {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [&](const auto& c) { return c.get() == &component; });
  if (it == components_.end()) return false;
  // Leaves the list before its destructor runs, so lookups made meanwhile cannot find it.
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

}  // namespace core
