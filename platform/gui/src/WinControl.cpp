#include "gui/WinControl.h"

#include <algorithm>

namespace gui {

WinControl::WinControl(core::Component* owner) : Control(owner) {}

WinControl::~WinControl() {
  // Our window takes the children's windows with it; the children objects
  // may outlive us (they belong to their owner), so they forget us.
  DestroyHandle();
  for (Control* child : children_) child->parent_ = nullptr;
}

void WinControl::AddChild(Control& child) {
  children_.push_back(&child);
  tabOrder_.push_back(&child);
}

void WinControl::RemoveChild(Control& child) {
  std::erase(children_, &child);
  std::erase(tabOrder_, &child);
}

void WinControl::HandleCreated() {
  for (Control* child : std::vector<Control*>(children_))
    if (!child->HandleAllocated()) child->CreateHandle();
  OrderChildWindows();
  Realign();
}

// The first in tab order is also first in the windows' z-order, which is
// the order the dialog manager walks for Tab.
void WinControl::OrderChildWindows() {
  if (!hwnd_) return;
  HWND after = HWND_TOP;
  for (Control* child : tabOrder_) {
    if (!child->hwnd_) continue;
    SetWindowPos(child->hwnd_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = child->hwnd_;
  }
}

RECT WinControl::AlignRect() { return ClientRect(); }

void WinControl::Realign() {
  if (aligning_) return;
  aligning_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{aligning_};

  RECT r = AlignRect();
  auto take = [&](Align align) {
    std::vector<Control*> list;
    for (Control* c : children_)
      if (c->align_ == align && c->visible_) list.push_back(c);
    // Controls keep their order along the edge they stick to; equal places
    // keep the order in which they were given this parent. A place before
    // the start of the area (a control just aligned, still at 0) counts as
    // the start, so such a control goes after those already there.
    auto key = [align, &r](const Control* c) -> LONG {
      switch (align) {
        case Align::Top: return std::max<LONG>(c->top_, r.top);
        case Align::Bottom: return -std::min<LONG>(c->top_ + c->height_, r.bottom);
        case Align::Left: return std::max<LONG>(c->left_, r.left);
        case Align::Right: return -std::min<LONG>(c->left_ + c->width_, r.right);
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const Control* a, const Control* b) { return key(a) < key(b); });
    return list;
  };
  for (Control* c : take(Align::Top)) {
    c->SetBounds(r.left, r.top, r.right - r.left, c->height_);
    r.top += c->height_;
  }
  for (Control* c : take(Align::Bottom)) {
    c->SetBounds(r.left, r.bottom - c->height_, r.right - r.left, c->height_);
    r.bottom -= c->height_;
  }
  for (Control* c : take(Align::Left)) {
    c->SetBounds(r.left, r.top, c->width_, std::max<LONG>(r.bottom - r.top, 0));
    r.left += c->width_;
  }
  for (Control* c : take(Align::Right)) {
    c->SetBounds(r.right - c->width_, r.top, c->width_, std::max<LONG>(r.bottom - r.top, 0));
    r.right -= c->width_;
  }
  for (Control* c : take(Align::Client))
    c->SetBounds(r.left, r.top, std::max<LONG>(r.right - r.left, 0),
                 std::max<LONG>(r.bottom - r.top, 0));
}

void WinControl::BoundsChanged() {
  Control::BoundsChanged();
  Realign();
}

void WinControl::FontChanged() {
  Control::FontChanged();
  for (Control* child : children_) child->ParentFontChanged();
}

void WinControl::ColorChanged() {
  Control::ColorChanged();
  for (Control* child : children_) child->ParentColorChanged();
}

void WinControl::PlaceChildren() {
  for (Control* child : children_) child->PlaceWindow();
}

bool WinControl::ReflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_COMMAND:
      if (Control* c = ControlFromHandle(reinterpret_cast<HWND>(lp)))
        return c->CommandFromParent(HIWORD(wp));
      return false;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lp);
      Control* c = ControlFromHandle(header->hwndFrom);
      return c && c->NotifyFromParent(*header, result);
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      if (Control* c = ControlFromHandle(reinterpret_cast<HWND>(lp))) {
        result = reinterpret_cast<LRESULT>(c->ColorFromParent(reinterpret_cast<HDC>(wp)));
        return result != 0;
      }
      return false;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      Control* c = ControlFromHandle(item->hwndItem);
      if (!c) return false;
      c->DrawItemFromParent(*item);
      result = TRUE;
      return true;
    }
  }
  return false;
}

LRESULT WinControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  switch (msg) {
    case WM_COMMAND:
      if (lp == 0) break;
      [[fallthrough]];
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_DRAWITEM:
      if (ReflectToChild(msg, wp, lp, result)) return result;
      break;
    case WM_SIZE:
      if (OwnClass()) Realign();
      break;
  }
  return Control::WndProc(msg, wp, lp);
}

}  // namespace gui
