/*
 * Runs test actions when a progress counter reaches a given row. A thread hook sees the counter's
 * text being set and passes it to Shown, which moves that row's actions into posted_ and posts
 * their indexes to a message-only window. Proc runs them once the thread dispatches messages, so
 * At must be called before the row appears.
 */
#include "testsupport/ProgressRows.h"

#include <cwchar>
#include <stdexcept>

#include "testsupport/Windows.h"

namespace testsupport {

namespace {

constexpr wchar_t kClass[] = L"testsupport.ProgressRows";
ProgressRows* current = nullptr;  // one at a time: the hook has no context of its own

}  // namespace

ProgressRows::ProgressRows() {
  if (current) throw std::logic_error("one ProgressRows at a time");
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  // The class outlives each instance, so registering it again fails; the result is ignored and
  // window creation decides.
  RegisterClassW(&wc);
  window_ =
      CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  hook_ = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
  if (!window_ || !hook_) throw std::runtime_error("ProgressRows: no hook or window");
  current = this;
}

ProgressRows::~ProgressRows() {
  // Cleared first so that Hook and Proc ignore messages arriving during teardown.
  current = nullptr;
  UnhookWindowsHookEx(hook_);
  DestroyWindow(window_);
}

void ProgressRows::At(int row, std::function<void()> action) {
  actions_[row].push_back(std::move(action));
}

LRESULT CALLBACK ProgressRows::Hook(int code, WPARAM wp, LPARAM lp) {
  auto* call = reinterpret_cast<CWPSTRUCT*>(lp);
  if (code == HC_ACTION && current && call->message == WM_SETTEXT && call->lParam &&
      NameOf(call->hwnd) == L"LItemActual")
    current->Shown(call->hwnd, reinterpret_cast<const wchar_t*>(call->lParam));
  return CallNextHookEx(nullptr, code, wp, lp);
}

void ProgressRows::Shown(HWND counter, const wchar_t* text) {
  // "k de n"; a fresh window first shows "1 de 0" while it is initialised.
  const wchar_t* of = std::wcsstr(text, L" de ");
  if (!of) return;
  // "3 de 10" gives row 3 and count 10; wcstol stops at the space.
  int row = static_cast<int>(std::wcstol(text, nullptr, 10));
  int count = static_cast<int>(std::wcstol(of + 4, nullptr, 10));
  if (row <= 0 || count <= 0) return;
  // Runs inside the hook, before the counter itself receives the new text.
  if (OnEveryRow) OnEveryRow(row, counter);
  auto found = actions_.find(row);
  if (found == actions_.end()) return;
  for (auto& action : found->second) {
    posted_.push_back(std::move(action));
    PostMessageW(window_, WM_APP, posted_.size() - 1, 0);
  }
  // Actions fire once, even if the row is shown again.
  actions_.erase(found);
}

LRESULT CALLBACK ProgressRows::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP && current && wp < current->posted_.size()) {
    // Moved out first, because the action may pump messages and make posted_ reallocate.
    auto action = std::move(current->posted_[wp]);
    if (action) action();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace testsupport
