#pragma once
// The ownership model of the class library: every component may have an
// owner, and an owner frees the components it owns, in reverse order of
// creation, when it is destroyed or when it is asked to free one of them.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gui {

class Component {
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
  // Takes over a component that was made with this owner.
  Component& Adopt(std::unique_ptr<Component> component);
  // Frees one owned component at once; false when this does not own it.
  bool Free(Component& component);

  Component* FindComponent(std::wstring_view name) const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

protected:
  // Windowed components publish their name on their window (tests find them by it).
  virtual void NameChanged() {}

private:
  Component* owner_;
  std::wstring name_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Gives a component its name and returns it, so that a form's member list
// can create, name and bind each component in one expression.
template <class T>
T& Named(T& component, std::wstring name) {
  component.SetName(std::move(name));
  return component;
}

}  // namespace gui
