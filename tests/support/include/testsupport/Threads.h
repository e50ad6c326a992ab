#pragma once
// Ending the helper threads of a test program under Wine.
#include <thread>

namespace testsupport {

// Joins `thread`, then waits until Wine has finished taking it down. A join
// returns once the thread has ended for Windows, while Wine's own side of it
// is still leaving; a process that ends in that moment dies inside Wine (the
// wine process takes a SIGSEGV after every test has passed, about once in
// 400 runs of a short test). The wait is far longer than that leaving takes.
void JoinThread(std::thread& thread);

}  // namespace testsupport
