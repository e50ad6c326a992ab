/*
 * Keeps a queue of copy calls sent ahead of their turn, in the order they were sent. SendAhead
 * extends it to at most depth_ rows counted from the current one, Take hands out the call for a
 * row or null when none is usable, and Finish sorts what remains by outcome and empties the queue.
 */
#include "CopyCalls.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/Exception.h"

namespace module {

CopyCalls::CopyCalls(int depth, int rows, Send send)
    : depth_(depth < 1 ? 1 : depth), rows_(rows), send_(std::move(send)) {}

void CopyCalls::SendAhead(int row, int failuresShown) {
  // One call at a time: each copy is sent at its turn.
  if (depth_ == 1 || paused_) return;
  // Rows before the current one are skipped. With row 5, depth 3 and 10 rows, 5, 6 and 7 are sent;
  // a later call for row 6 adds only 8.
  if (sentUpTo_ < row - 1) sentUpTo_ = row - 1;
  const int last = std::min(rows_, row + depth_ - 1);
  while (sentUpTo_ < last) {
    std::optional<Sent> sent = send_(++sentUpTo_);
    // The row still counts as tried, so it is not offered again.
    if (!sent) continue;
    sent->failuresShown = failuresShown;
    inFlight_.push_back(std::move(*sent));
  }
}

std::unique_ptr<PendingGeneric> CopyCalls::Take(int row, const std::wstring& source,
                                                const std::wstring& target, int failuresShown) {
  while (!inFlight_.empty() && inFlight_.front().row < row) inFlight_.pop_front();
  if (inFlight_.empty() || inFlight_.front().row != row) return nullptr;
  Sent sent = std::move(inFlight_.front());
  inFlight_.pop_front();
  if (sent.source != source || sent.target != target) return nullptr;
  // More failures have been shown since this call was sent, so its outcome is awaited here and
  // only a landed copy is handed out.
  if (sent.failuresShown < failuresShown && CopyLanded(*sent.call) != Landing::Landed)
    return nullptr;
  return std::move(sent.call);
}

CopyCalls::Left CopyCalls::Finish(unsigned long waitMs) {
  // One deadline for the whole queue, not one per call.
  const ULONGLONG giveUp = GetTickCount64() + waitMs;
  const auto late = [giveUp] { return GetTickCount64() >= giveUp; };
  Left left;
  for (Sent& sent : inFlight_) {
    if (!sent.call->Sent()) continue;  // never left: nothing to wait for
    switch (CopyLanded(*sent.call, late)) {
      case Landing::Landed: left.landed.push_back(std::move(sent)); break;
      case Landing::Unknown: left.unanswered.push_back(std::move(sent)); break;
      case Landing::NotLanded: break;
    }
  }
  inFlight_.clear();
  return left;
}

// As the form reads a copy's reply: status 1 is a refusal, else element 1
// says whether the copy was made.
Landing CopyLanded(PendingGeneric& call, const std::function<bool()>& giveUp) {
  try {
    const GenericReply& reply = call.Wait(giveUp);
    return reply.Status() != 1 && reply.Flag(1) ? Landing::Landed : Landing::NotLanded;
  } catch (const core::ECallAbandoned&) {
    return Landing::Unknown;
  } catch (const std::exception&) {
    return Landing::NotLanded;
  }
}

}  // namespace module
