#pragma once
// A test program that runs one of its own disabled cases in a second
// process: a second module, host or run beside the first.
#include <windows.h>

#include <string>

namespace e2e {

// A value of this program's command line ("--name=value"), or empty.
std::wstring Argument(const std::wstring& name);

// This same program in a process of its own, running one disabled case with
// `args`; waits for it (a guard, not a timing) while this thread's windows
// go on answering. Empty with its exit code in `code`, or why there is none.
std::wstring RunThisProgram(const std::wstring& testCase, const std::wstring& args, DWORD& code);

}  // namespace e2e
