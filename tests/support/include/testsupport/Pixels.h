#pragma once
// Reading what a window shows: single pixels and whole-window screenshots.
#include <windows.h>

#include <string>

namespace testsupport {

// The colour at a point of the window's client area, after pending paints.
COLORREF PixelAt(HWND hwnd, int x, int y);
// Writes the whole window (frame included) as a 24-bit BMP file.
void SaveScreenshot(HWND hwnd, const std::wstring& path);
// Writes what the screen shows where the window is, as a 24-bit BMP file:
// also for windows of other processes, as they are drawn at that moment.
void SaveScreenArea(HWND hwnd, const std::wstring& path);

}  // namespace testsupport
