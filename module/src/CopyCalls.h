#pragma once
// The run's copy calls sent ahead: the copies of up to `depth` rows, from
// the row whose turn it is on, are in flight at once, each on a kept
// connection of its own, so that the server copies while the run waits for
// the answer of the row whose turn it is. Each answer is taken at its row's
// turn, in row order, exactly as the one call of a one-at-a-time run.
//
// A call sent before a lasting failure was shown (the server or the target
// gone) whose copy did not land is sent again at its turn, as a run that
// sends at the turn would have sent it after the box. While a lasting
// failure is unresolved no call goes ahead.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GenericCall.h"

namespace module {

class CopyCalls {
public:
  struct Sent {
    int row = 0;  // 1-based
    std::wstring item, source, target;
    std::unique_ptr<PendingGeneric> call;
    int failuresShown = 0;  // lasting failures shown to the user when it was sent
  };
  // Reads row (1-based) and sends its copy; nothing when the row cannot be
  // sent ahead (it is then sent at its turn).
  using Send = std::function<std::optional<Sent>(int row)>;

  CopyCalls(int depth, int rows, Send send);

  // Sends the copies of row and the rows after it, up to the depth, that
  // are not in flight yet; none while paused.
  void SendAhead(int row, int failuresShown);
  // The call sent ahead for row, when it was sent for these paths and its
  // answer stands; null when the copy must be sent at its turn.
  std::unique_ptr<PendingGeneric> Take(int row, const std::wstring& source,
                                       const std::wstring& target, int failuresShown);
  void Pause() { paused_ = true; }
  void Resume() { paused_ = false; }

  // What became of the copies still in flight when the run ended: those
  // that landed, and those whose answer did not come within waitMs (they
  // may land yet); the others did not land.
  struct Left {
    std::vector<Sent> landed, unanswered;
  };
  Left Finish(unsigned long waitMs);

private:
  int depth_;
  int rows_;
  Send send_;
  int sentUpTo_ = 0;  // the last row sent ahead
  bool paused_ = false;
  std::deque<Sent> inFlight_;  // in row order
};

// Whether a copy sent ahead was made, waiting for its reply: Unknown when
// the wait was given up (it may land yet).
enum class Landing { Landed, NotLanded, Unknown };
Landing CopyLanded(PendingGeneric& call, const std::function<bool()>& giveUp = {});

}  // namespace module
