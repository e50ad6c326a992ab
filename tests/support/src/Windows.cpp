/*
 * Finds windows of the current process, reads their text, class and name, and clicks them. The
 * Find functions for descendants differ only in the predicate they give FindUnder, while
 * FindTopWindow filters the list from TopWindows. Click sends its message synchronously and then
 * drains the queue, so work posted by the handler has also run when it returns.
 */
#include "testsupport/Windows.h"

#include <functional>

namespace testsupport {

namespace {

// An empty wanted string accepts any value.
bool Matches(std::wstring_view wanted, const std::wstring& actual) {
  return wanted.empty() || wanted == actual;
}

// Depth-first over `top` and its descendants; stops at the first match.
HWND FindUnder(HWND top, const std::function<bool(HWND)>& match) {
  if (!top) return nullptr;
  if (match(top)) return top;
  for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (HWND found = FindUnder(child, match)) return found;
  return nullptr;
}

struct TopWindowSearch {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopWindow(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<TopWindowSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == search->process) search->found.push_back(hwnd);
  // TRUE keeps the enumeration going, so every top-level window is checked.
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindows() {
  TopWindowSearch search{GetCurrentProcessId(), {}};
  EnumWindows(&CollectTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// An empty class name matches any class, but an empty caption matches only windows without text.
HWND FindTopWindow(std::wstring_view caption, std::wstring_view className) {
  for (HWND hwnd : TopWindows())
    if (TextOf(hwnd) == caption && Matches(className, ClassOf(hwnd))) return hwnd;
  return nullptr;
}

HWND FindByName(HWND top, std::wstring_view name) {
  return FindUnder(top, [&](HWND h) { return NameOf(h) == name; });
}

HWND FindByClassAndCaption(HWND top, std::wstring_view className, std::wstring_view caption) {
  return FindUnder(
      top, [&](HWND h) { return Matches(className, ClassOf(h)) && Matches(caption, TextOf(h)); });
}

HWND FindById(HWND top, int id) {
  // The top window is skipped because GetDlgCtrlID is meaningful only for child windows.
  return FindUnder(top, [&](HWND h) { return h != top && GetDlgCtrlID(h) == id; });
}

std::wstring TextOf(HWND hwnd) {
  auto length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  // The extra character holds the terminator that WM_GETTEXT writes; its result excludes it, so
  // the resize trims it off.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  auto got = SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(got));
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  int n = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, n > 0 ? n : 0);
}

std::wstring NameOf(HWND hwnd) {
  // The property holds a global atom rather than a pointer; without one the name is empty.
  auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(hwnd, L"gui.name")));
  if (!atom) return {};
  wchar_t name[256] = {};
  UINT n = GlobalGetAtomNameW(atom, name, 256);
  return std::wstring(name, n);
}

bool Click(HWND hwnd) {
  // A disabled or hidden window gets no click, and the caller sees false.
  if (!IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd)) return false;
  SendMessageW(hwnd, BM_CLICK, 0, 0);
  PumpMessages();
  return true;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posts the quit message again with its exit code, so an outer message loop still receives
      // it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace testsupport
