// The reference host with the built module: at its default size the whole
// form shows, every control inside the window and no scroll bar; a size the
// user gives is kept, and the form then scrolls.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HostApp.h"
#include "HostOptions.h"
#include "core/Text.h"
#include "testsupport/Windows.h"

namespace {

struct SizeCase {
  const char* name;
  int width, height;  // 0: the host's default
  bool whole;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

BOOL CALLBACK AddVisible(HWND h, LPARAM out) {
  if (IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
  return TRUE;
}

std::vector<HWND> VisibleDescendants(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(parent, AddVisible, reinterpret_cast<LPARAM>(&found));
  return found;
}

RECT ScreenClient(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// What the frame showed once the module's form was in it.
struct Seen {
  SIZE frame{};
  bool scrollBars = false;
  std::vector<std::wstring> cut;  // controls not wholly inside the scroll box's client area
};

Seen Look(HWND frame) {
  Seen seen;
  RECT outer;
  GetWindowRect(frame, &outer);
  seen.frame = {outer.right - outer.left, outer.bottom - outer.top};
  HWND box = testsupport::FindByName(frame, L"ScBFrm");
  if (!box) {
    seen.cut.push_back(L"(no form)");
    return seen;
  }
  seen.scrollBars = (GetWindowLongW(box, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) != 0;
  const RECT visible = ScreenClient(box);
  for (HWND h : VisibleDescendants(box)) {
    RECT r;
    GetWindowRect(h, &r);
    if (!Inside(r, visible))
      seen.cut.push_back(testsupport::NameOf(h) + L" \"" + testsupport::TextOf(h) + L"\"");
  }
  return seen;
}

class HostSize : public testing::TestWithParam<SizeCase> {};

TEST_P(HostSize, ShowsTheWholeFormAtItsDefaultSize) {
  const SizeCase& c = GetParam();
  _wputenv_s(L"DARE_PASSWORD", L"no-se-usa");
  host::HostOptions o;
  o.module = L"DArEvura.pmxl";
  o.server = L"127.0.0.1:1";  // the form opens without asking the server anything
  o.user = L"ana";
  o.company = L"1";
  o.width = c.width;
  o.height = c.height;
  o.exitAfterMs = 60000;  // a bound should the window not close
  Seen seen;
  const int rc = host::RunHost(o, [&](HWND frame) {
    seen = Look(frame);
    PostMessageW(frame, WM_CLOSE, 0, 0);
  });
  ASSERT_EQ(rc, 0);
  if (c.width) EXPECT_EQ(seen.frame.cx, c.width);
  if (c.height) EXPECT_EQ(seen.frame.cy, c.height);
  std::wstring cut;
  for (const std::wstring& name : seen.cut) cut += name + L"; ";
  if (c.whole) {
    EXPECT_FALSE(seen.scrollBars);
    EXPECT_TRUE(seen.cut.empty()) << "cut off: " << core::ToUtf8(cut);
  } else {
    EXPECT_TRUE(seen.scrollBars) << "a form larger than the window scrolls";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostSize,
                         testing::Values(SizeCase{"Default", 0, 0, true},
                                         SizeCase{"DefaultHeightGivenWidth", 1000, 0, true},
                                         SizeCase{"SmallerGiven", 500, 400, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
