#pragma once
// Finding and driving windows of this process the way a user would reach
// them: by component name (the "gui.name" window property the GUI library
// sets), by class and caption, or by control id.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Top-level windows of this process, visible or not.
std::vector<HWND> TopWindows();
// The first top-level window of this process with that caption (and class,
// when given), or null.
HWND FindTopWindow(std::wstring_view caption, std::wstring_view className = {});

// Searches `top` and all its descendants; null when nothing matches.
HWND FindByName(HWND top, std::wstring_view name);
// An empty class or caption matches any.
HWND FindByClassAndCaption(HWND top, std::wstring_view className, std::wstring_view caption);
// Control ids are unique under a form of the GUI library.
HWND FindById(HWND top, int id);

std::wstring TextOf(HWND hwnd);
std::wstring ClassOf(HWND hwnd);
// The component name published on the window, or empty.
std::wstring NameOf(HWND hwnd);

// Clicks a button-like window (stock buttons and the GUI library's own
// controls answer BM_CLICK) and returns once the click has been handled.
// Like a user, it cannot click a disabled or hidden window: false then.
bool Click(HWND hwnd);
// Dispatches every pending message of this thread.
void PumpMessages();

}  // namespace testsupport
