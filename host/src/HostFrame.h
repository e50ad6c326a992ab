#pragma once
// The host's main window: takes the module's window as a child filling its
// client area above a status line that shows the module's identity, and
// forwards every size change to the module.
#include <windows.h>

#include <functional>
#include <string>

namespace host {

class HostFrame {
public:
  // A size of 0 leaves it to SetSizeFor.
  HostFrame(const std::wstring& title, int width, int height);
  HostFrame(const HostFrame&) = delete;
  HostFrame& operator=(const HostFrame&) = delete;
  ~HostFrame();

  HWND Handle() const { return window_; }
  void Embed(HWND child);
  void SetStatus(const std::wstring& text);
  // The outer size at which the module's window of that size shows whole
  // above the status line, within the screen's work area; a width or height
  // above 0 is kept as it is.
  void SetSizeFor(SIZE module, int width, int height);
  void CloseAfter(int milliseconds);

  std::function<void(int width, int height)> OnResize;
  std::function<void()> OnClosing;

private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Layout();

  HWND window_ = nullptr;
  HWND status_ = nullptr;
  HWND child_ = nullptr;
};

}  // namespace host
