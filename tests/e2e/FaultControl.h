#pragma once
// The fault fixture's controller as a Windows test sees it: a fault asked for
// by one verb ("kill", "freeze", "restart-after 1"...; see fault-fixture),
// written as a request into the fixture's folder, and the controller's answer
// once the fault is in place. Safe to use from several threads at once.
#include <atomic>
#include <chrono>
#include <string>

namespace e2e {

class FaultControl {
public:
  // folder: the fixture's folder as a Windows path (its requests go to ctl\).
  explicit FaultControl(std::wstring folder);

  // Puts the fault in place: empty once the controller has done it, else
  // why not (its own reason, or that no answer came within `bound`; a guard,
  // not a timing).
  std::wstring Fault(const std::wstring& verb,
                     std::chrono::milliseconds bound = std::chrono::seconds(30));

private:
  std::wstring ctl_;
  std::atomic<unsigned> next_{0};
};

}  // namespace e2e
