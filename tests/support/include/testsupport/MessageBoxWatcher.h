#pragma once
// While it lives, a thread answers every message box (#32770 dialog) of
// this process by pressing the chosen button, and records the caption and
// text of each one.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct BoxRecord {
  std::wstring caption;
  std::wstring text;
};

class MessageBoxWatcher {
public:
  // button: the command id to press (IDOK, IDYES, IDCANCEL...); a box without
  // it gets its default button.
  explicit MessageBoxWatcher(int button = IDOK);
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
  ~MessageBoxWatcher();

  std::vector<BoxRecord> Boxes() const;
  size_t Count() const;
  // Waits, dispatching this thread's messages, until `count` boxes have been
  // answered in all; false once `bound` has passed (a guard, not a timing).
  bool WaitForBoxes(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(20)) const;

private:
  void Watch();
  void Answer(HWND box);

  int button_;
  DWORD process_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<BoxRecord> boxes_;
  std::vector<HWND> answered_;
  std::thread thread_;
};

}  // namespace testsupport
