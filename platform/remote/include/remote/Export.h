#pragma once
// What remote.dll offers other binaries, marked class by class and function by
// function so that nothing else leaves it: exported while the library itself
// is built (CMake defines remote_EXPORTS there), imported everywhere else, and
// empty off Windows, where the pure logic also builds as plain native code.
#ifdef _WIN32
#ifdef remote_EXPORTS
#define REMOTE_API __declspec(dllexport)
#else
#define REMOTE_API __declspec(dllimport)
#endif
#else
#define REMOTE_API
#endif
