/*
 * A background thread polls the process's top-level windows for visible dialogs, reads each new
 * one into a record, asks a callback for the reply and posts that reply to the dialog. The
 * fixed-button and reply-list constructors only wrap their arguments in such a callback. Records
 * and handled windows are guarded by one mutex, and a condition variable wakes waiting tests.
 */
#include "testsupport/MessageBoxWatcher.h"

#include <algorithm>
#include <utility>

#include "testsupport/Threads.h"
#include "testsupport/Windows.h"

namespace testsupport {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(15);

// The message of a box: the texts of its static controls that are not icons.
std::wstring BoxText(HWND box) {
  std::wstring text;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (ClassOf(c) != L"Static") continue;
    if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) continue;
    std::wstring part = TextOf(c);
    if (part.empty()) continue;
    if (!text.empty()) text += L"\n";
    text += part;
  }
  return text;
}

bool IsButton(HWND c, LONG type) {
  // The button type is a number within the style bits, not a set of flags, so it is masked out and
  // compared whole.
  return ClassOf(c) == L"Button" && (GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == type;
}

HWND CheckBoxOf(HWND box) {
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsButton(c, BS_AUTOCHECKBOX)) return c;
  return nullptr;
}

std::vector<int> ButtonsOf(HWND box) {
  std::vector<int> ids;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsButton(c, BS_PUSHBUTTON) || IsButton(c, BS_DEFPUSHBUTTON)) ids.push_back(GetDlgCtrlID(c));
  return ids;
}

}  // namespace

MessageBoxWatcher::MessageBoxWatcher(int button)
    : MessageBoxWatcher([button](const BoxRecord&) {
        return BoxReply{button, false};
      }) {}

// thread_ is declared last, so the other members are built before Watch starts using them.
MessageBoxWatcher::MessageBoxWatcher(std::function<BoxReply(const BoxRecord&)> decide)
    : decide_(std::move(decide)), process_(GetCurrentProcessId()), thread_([this] { Watch(); }) {}

MessageBoxWatcher::MessageBoxWatcher(std::vector<BoxReply> replies, BoxReply then)
    : MessageBoxWatcher(
          [replies = std::move(replies), then, next = size_t{0}](const BoxRecord&) mutable {
            // Only the watcher's thread calls this, so the index needs no lock. With two replies,
            // the third box and later ones get `then`.
            return next < replies.size() ? replies[next++] : then;
          }) {}

MessageBoxWatcher::~MessageBoxWatcher() {
  stop_ = true;
  JoinThread(thread_);
}

std::vector<BoxRecord> MessageBoxWatcher::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

size_t MessageBoxWatcher::Count() const {
  std::lock_guard lock(mutex_);
  return boxes_.size();
}

bool MessageBoxWatcher::WaitForBoxes(size_t count, std::chrono::milliseconds bound) const {
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Pumped before the lock is taken: a dispatched handler may call Boxes or Count, which lock
    // the same mutex.
    PumpMessages();
    std::unique_lock lock(mutex_);
    if (boxes_.size() >= count) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    changed_.wait_for(lock, kPoll);
  }
}

void MessageBoxWatcher::Watch() {
  while (!stop_) {
    for (HWND hwnd : TopWindows()) {
      if (ClassOf(hwnd) != L"#32770" || !IsWindowVisible(hwnd)) continue;
      {
        std::lock_guard lock(mutex_);
        // Windows can reuse a handle, so dead ones are dropped; otherwise a new box with an old
        // handle would be skipped.
        std::erase_if(answered_, [](HWND h) { return !IsWindow(h); });
        if (std::find(answered_.begin(), answered_.end(), hwnd) != answered_.end()) continue;
      }
      Answer(hwnd);
    }
    std::this_thread::sleep_for(kPoll);
  }
}

void MessageBoxWatcher::Answer(HWND box) {
  HWND check = CheckBoxOf(box);
  BoxRecord record{TextOf(box), BoxText(box), ButtonsOf(box), check ? TextOf(check) : L""};
  const BoxReply reply = decide_(record);
  if (check && reply.tick) {
    // Sent, not posted, so the tick is in place before the reply that closes the box.
    SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    record.ticked = true;
  }
  int id = reply.button;
  HWND target = GetDlgItem(box, id);
  if (!target) {
    // The box does not have that button: press its default one.
    LRESULT def = SendMessageW(box, DM_GETDEFID, 0, 0);
    id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    target = GetDlgItem(box, id);
  }
  {
    // Recorded before the reply is posted, so the box is already counted when it closes and the
    // next poll does not answer it again.
    std::lock_guard lock(mutex_);
    answered_.push_back(box);
    boxes_.push_back(std::move(record));
  }
  switch (reply.way) {
    case BoxReply::Way::Button:
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(target));
      break;
    case BoxReply::Way::Escape:
      PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
      PostMessageW(box, WM_KEYUP, VK_ESCAPE, 0xC0000001);
      break;
    case BoxReply::Way::CloseBox: PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); break;
  }
  changed_.notify_all();
}

}  // namespace testsupport
