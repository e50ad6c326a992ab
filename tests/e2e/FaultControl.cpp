#include "FaultControl.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "RunFiles.h"
#include "core/Text.h"

namespace e2e {

namespace fs = std::filesystem;

FaultControl::FaultControl(std::wstring folder) : ctl_(std::move(folder) + L"\\ctl") {}

std::wstring FaultControl::Fault(const std::wstring& verb, std::chrono::milliseconds bound) {
  // A name of its own per process and request: the helper processes of a
  // test ask the same controller.
  const std::wstring name =
      ctl_ + L"\\w" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++next_);
  {
    std::ofstream out(fs::path(name + L".tmp"), std::ios::binary);
    out << core::ToUtf8(verb);
    if (!out) return L"cannot write the request " + name + L".tmp";
  }
  // Renamed into place whole: the controller never reads half a verb.
  if (!MoveFileExW((name + L".tmp").c_str(), (name + L".req").c_str(), MOVEFILE_REPLACE_EXISTING))
    return L"cannot place the request " + name + L".req";
  const fs::path done(name + L".done"), failed(name + L".fail");
  const auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    if (fs::exists(done, ec)) {
      fs::remove(done, ec);
      return L"";
    }
    if (fs::exists(failed, ec)) {
      std::wstring why = core::Trim(core::FromUtf8(ReadBytes(failed)));
      fs::remove(failed, ec);
      return verb + L": " + (why.empty() ? L"failed" : why);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return verb + L": no answer from the fault controller in " + ctl_;
}

}  // namespace e2e
