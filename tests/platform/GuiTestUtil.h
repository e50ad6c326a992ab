#pragma once
// Shared by the GUI tests: a form made by the application and freed by it at
// the end of the test, and the window rectangle of a control in its
// parent's client coordinates.
#include <windows.h>

#include "gui/Application.h"
#include "gui/Control.h"

template <class T>
class Owned {
public:
  template <class... A>
  explicit Owned(A&&... args)
      : form_(gui::GetApplication().CreateForm<T>(std::forward<A>(args)...)) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { gui::GetApplication().Free(form_); }
  T& operator*() { return form_; }
  T* operator->() { return &form_; }

private:
  T& form_;
};

inline RECT WindowRectInParent(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

inline bool SameBounds(gui::Control& c, const RECT& expected) {
  return c.Left() == expected.left && c.Top() == expected.top &&
         c.Width() == expected.right - expected.left &&
         c.Height() == expected.bottom - expected.top;
}
