#pragma once
// How one call of a channel waits on its calling thread: for the exchange
// running on a worker thread, or through the pause before another try. A
// pumping waiter dispatches the thread's window messages meanwhile, so that
// the windows repaint and their buttons react; every waiter asks whether to
// stop at least every 100 ms (after dispatching) and raises ECallAbandoned
// when the answer is yes. A WM_QUIT met while pumping ends the pumping and is
// posted again when the waiter goes, for the thread's own loop to see.
#include <windows.h>

#include <functional>

namespace remote {

class CallWaiter {
public:
  CallWaiter(bool pump, std::function<bool()> stop);
  ~CallWaiter();
  CallWaiter(const CallWaiter&) = delete;
  CallWaiter& operator=(const CallWaiter&) = delete;

  // True once `event` is signalled, false when `ms` (INFINITE: no limit)
  // have passed first; without an event it only waits.
  bool Wait(HANDLE event, DWORD ms);

private:
  DWORD WaitSlice(HANDLE event, DWORD ms);
  void Pump();

  bool pump_;
  std::function<bool()> stop_;
  bool quit_ = false;
  WPARAM quitCode_ = 0;
};

}  // namespace remote
