/*
 * Waits on the calling thread in slices of at most 100 ms until an event is signalled or a
 * deadline passes. Between slices it dispatches pending window messages, if it pumps, and asks the
 * stop question. A WM_QUIT taken from the queue turns the later slices into plain waits; the
 * destructor posts it again.
 */
#include "CallWaiter.h"

#include <algorithm>
#include <utility>

#include "core/Exception.h"

namespace remote {

namespace {
constexpr DWORD kSliceMs = 100;  // how often the stop question is asked at least
}

CallWaiter::CallWaiter(bool pump, std::function<bool()> stop)
    : pump_(pump), stop_(std::move(stop)) {}

CallWaiter::~CallWaiter() {
  if (quit_) PostQuitMessage(static_cast<int>(quitCode_));
}

bool CallWaiter::Wait(HANDLE event, DWORD ms) {
  const ULONGLONG end = ms == INFINITE ? ~0ULL : GetTickCount64() + ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    // With no input arriving, 250 ms become slices of 100, 100 and 50; INFINITE sets an end that
    // is never reached.
    const DWORD slice =
        now >= end ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(end - now, kSliceMs));
    if (WaitSlice(event, slice) == WAIT_OBJECT_0 && event) return true;
    if (pump_ && !quit_) Pump();
    if (stop_ && stop_()) throw core::ECallAbandoned();
    if (GetTickCount64() >= end) return false;
  }
}

// WAIT_OBJECT_0 for the event (or, without one, for waiting input).
DWORD CallWaiter::WaitSlice(HANDLE event, DWORD ms) {
  const DWORD count = event ? 1 : 0;
  // With an event, waiting input gives WAIT_OBJECT_0 + 1, so Wait does not mistake it for the
  // event.
  if (pump_ && !quit_)
    return MsgWaitForMultipleObjectsEx(count, event ? &event : nullptr, ms, QS_ALLINPUT,
                                       MWMO_INPUTAVAILABLE);
  if (event) return WaitForSingleObject(event, ms);
  Sleep(ms);
  return WAIT_TIMEOUT;
}

void CallWaiter::Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_ = true;
      quitCode_ = msg.wParam;
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace remote
