#pragma once
// The ownership model of the class library: every component may have an
// owner, and an owner frees the components it owns, in reverse order of
// creation, when it is destroyed or when it is asked to free one of them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Export.h"

namespace core {

class Component;

namespace detail {
// What a component tells the links it holds when a linked component goes.
class LinkSlot {
public:
  virtual void TargetGone(Component& gone) = 0;

protected:
  ~LinkSlot() = default;
};
}  // namespace detail

class CORE_API Component {
public:
  explicit Component(Component* owner) : owner_(owner) {}
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  Component* Owner() const { return owner_; }
  const std::wstring& Name() const { return name_; }
  void SetName(std::wstring name) {
    name_ = std::move(name);
    NameChanged();
  }

  // Creates a component owned by this one and returns it; the owner frees it.
  template <class T, class... Args>
  T& Add(Args&&... args) {
    auto made = std::make_unique<T>(this, std::forward<Args>(args)...);
    T& ref = *made;
    components_.push_back(std::move(made));
    return ref;
  }
  // The same with the component's name, so that a form's member list can
  // create, name and bind each component in one expression.
  template <class T>
  T& AddNamed(std::wstring name) {
    T& made = Add<T>();
    made.SetName(std::move(name));
    return made;
  }
  // Takes over a component that was made with this owner.
  Component& Adopt(std::unique_ptr<Component> component);
  // Frees one owned component at once; false when this does not own it.
  bool Free(Component& component);

  Component* FindComponent(std::wstring_view name) const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // A link between two components neither of which owns the other: whichever
  // is freed first tells the other through Gone (once), so a pointer to it
  // can be dropped whatever the order of the unload. Links are counted, so
  // that both sides may point at each other: each FreeNotification is undone
  // by one RemoveFreeNotification.
  void FreeNotification(Component& other);
  void RemoveFreeNotification(Component& other);

protected:
  // Windowed components publish their name on their window (tests find them by it).
  virtual void NameChanged() {}
  // A linked component is being freed; it is no longer linked.
  virtual void Gone(Component& component) {}
  // The components linked with this one, either way, once for each link, in
  // the order they were linked: who points at a dataset is known from here.
  const std::vector<Component*>& Linked() const { return links_; }

private:
  template <class T>
  friend class ComponentLink;

  Component* owner_;
  std::wstring name_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<Component*> links_;
  std::vector<detail::LinkSlot*> slots_;  // the ComponentLinks members of this one
};

// A member pointer to a component its holder does not own: set through the
// link, it becomes null when the target is freed first, and then runs gone
// (if given), so that the holder can show that it has none. The holder owns
// the link, so gone may use the holder freely.
template <class T>
class ComponentLink final : detail::LinkSlot {
public:
  explicit ComponentLink(Component& holder, std::function<void()> gone = {})
      : holder_(holder), gone_(std::move(gone)) {
    holder_.slots_.push_back(this);
  }
  ComponentLink(const ComponentLink&) = delete;
  ComponentLink& operator=(const ComponentLink&) = delete;
  ~ComponentLink() {
    Set(nullptr);
    std::erase(holder_.slots_, static_cast<detail::LinkSlot*>(this));
  }

  T* Get() const { return target_; }
  void Set(T* target) {
    if (linked_) holder_.RemoveFreeNotification(*linked_);
    target_ = target;
    linked_ = target;
    if (linked_) holder_.FreeNotification(*linked_);
  }

private:
  void TargetGone(Component& gone) override {
    if (&gone != linked_) return;
    target_ = nullptr;
    linked_ = nullptr;
    if (gone_) gone_();
  }

  Component& holder_;
  std::function<void()> gone_;
  T* target_ = nullptr;
  Component* linked_ = nullptr;  // the same object, as a component
};

}  // namespace core
