#pragma once
// While it lives, a thread answers every message box and question box
// (#32770 dialog) of this process by pressing the chosen button, ticking
// the box's check box first when asked to, and records what each one showed.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct BoxRecord {
  std::wstring caption;
  std::wstring text;
  std::vector<int> buttons;  // the command ids of its push buttons, in order
  std::wstring checkBox;     // the text of its check box; empty: none
  bool ticked = false;       // the watcher ticked the check box
};

// How to answer one box: the button to press (a box without it gets its
// default button) and whether to tick its check box first. Esc and the
// close box are left to the box's dialog manager, as a user's would be.
struct BoxReply {
  enum class Way { Button, Escape, CloseBox };
  int button = IDOK;
  bool tick = false;
  Way way = Way::Button;
};

class MessageBoxWatcher {
public:
  // button: the command id to press (IDOK, IDYES, IDCANCEL...); a box without
  // it gets its default button.
  explicit MessageBoxWatcher(int button = IDOK);
  // Each box answered as `decide` says, on the watcher's thread.
  explicit MessageBoxWatcher(std::function<BoxReply(const BoxRecord&)> decide);
  // The boxes answered in turn with `replies`, the later ones with `then`.
  MessageBoxWatcher(std::vector<BoxReply> replies, BoxReply then);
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

  std::function<BoxReply(const BoxRecord&)> decide_;
  DWORD process_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<BoxRecord> boxes_;
  std::vector<HWND> answered_;
  std::thread thread_;
};

}  // namespace testsupport
