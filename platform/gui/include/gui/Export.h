#pragma once
// What gui.dll offers other binaries, marked class by class and function by
// function so that nothing else leaves it: exported while the library itself
// is built (CMake defines gui_EXPORTS there), imported everywhere else, and
// empty off Windows, where the pure logic also builds as plain native code.
#ifdef _WIN32
#ifdef gui_EXPORTS
#define GUI_API __declspec(dllexport)
#else
#define GUI_API __declspec(dllimport)
#endif
#else
#define GUI_API
#endif
