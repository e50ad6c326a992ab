/*
 * Joins a thread, then waits another 50 milliseconds before returning.
 */
#include "testsupport/Threads.h"

#include <windows.h>

namespace testsupport {

void JoinThread(std::thread& thread) {
  thread.join();
  Sleep(50);
}

}  // namespace testsupport
