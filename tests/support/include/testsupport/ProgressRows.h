#pragma once
// Acting at chosen rows of a run that a progress window follows. While it
// lives, each time a progress window's counter ("LItemActual") of this
// thread is set to "k de n", the actions for row k are posted to this
// thread's queue, so the run's own pump dispatches them at that row as it
// would a click of the user; OnEveryRow runs at once, inside the update.
#include <windows.h>

#include <functional>
#include <map>
#include <vector>

namespace testsupport {

class ProgressRows {
public:
  ProgressRows();
  ProgressRows(const ProgressRows&) = delete;
  ProgressRows& operator=(const ProgressRows&) = delete;
  ~ProgressRows();

  void At(int row, std::function<void()> action);
  std::function<void(int row, HWND counter)> OnEveryRow;

private:
  static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Shown(HWND counter, const wchar_t* text);

  HHOOK hook_ = nullptr;
  HWND window_ = nullptr;
  std::map<int, std::vector<std::function<void()>>> actions_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace testsupport
