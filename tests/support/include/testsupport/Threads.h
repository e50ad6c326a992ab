#pragma once
// Ending the helper threads of a test program under Wine.
#include <thread>

namespace testsupport {

// Joins `thread`, then waits until Wine has finished taking it down: a
// process that ends while it is still leaving may die inside Wine.
void JoinThread(std::thread& thread);

}  // namespace testsupport
