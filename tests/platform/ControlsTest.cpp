/*
 * Drives the toolkit's controls as real windows on a form. Each test adds and sets up controls,
 * shows the form, and compares the result with what Windows reports: pixels, child order, styles
 * or positions. Several then change a property after Show, because a setting must reach a window
 * that already exists as well as one still to be created.
 */
#include <gtest/gtest.h>

#include "GuiTestUtil.h"
#include "gui/BitBtn.h"
#include "gui/Edit.h"
#include "gui/Form.h"
#include "gui/GroupBox.h"
#include "gui/Panel.h"
#include "gui/RadioGroup.h"
#include "gui/ScrollBox.h"
#include "gui/SpeedButton.h"
#include "testsupport/Pixels.h"
#include "testsupport/Windows.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kGrey = RGB(128, 128, 128), kKey = RGB(255, 0, 255);

// 32 x 16: a red square (normal) and a grey one (disabled), magenta around.
gui::Bitmap TwoImages() {
  std::vector<uint32_t> pixels(32 * 16, 0xFF00FF);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) {
      // Pixels are written as 0xRRGGBB, the reverse of a COLORREF's byte order, so this value is
      // read back from the screen as kRed.
      pixels[y * 32 + x] = 0xFF0000;
      // The second image starts 16 columns further on: x from 4 to 11 lands in columns 20 to 27.
      pixels[y * 32 + 16 + x] = 0x808080;
    }
  return gui::Bitmap::FromPixels(32, 16, pixels);
}

std::vector<HWND> RadioButtons(HWND group) {
  std::vector<HWND> buttons;
  for (HWND c = GetWindow(group, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) buttons.push_back(c);
  // The sibling order of windows need not match their columns, so they are sorted by left edge and
  // index 0 is the leftmost. Every child window is taken in, so a count also shows that no stray
  // ones remain.
  std::sort(buttons.begin(), buttons.end(),
            [](HWND a, HWND b) { return WindowRectInParent(a).left < WindowRectInParent(b).left; });
  return buttons;
}

}  // namespace

TEST(SpeedButton, ShowsTheGreyedImageWhileDisabledAndClicksWhileEnabled) {
  Owned<gui::Form> form;
  auto& button = form->Add<gui::SpeedButton>();
  button.SetParent(&*form);
  button.SetBounds(140, 21, 28, 28);
  button.SetFlat(true);
  button.SetGlyph(TwoImages(), 2);
  int clicks = 0;
  button.OnClick = [&](core::Component&) { ++clicks; };
  form->Show();
  HWND hwnd = button.Handle();
  // The 16 x 16 image is centred in 28 x 28: its red square starts at 6 + 4.
  EXPECT_EQ(testsupport::PixelAt(hwnd, 13, 13), kRed);
  // Point 7 is pixel 1 of the centred image, in the magenta border.
  EXPECT_EQ(testsupport::PixelAt(hwnd, 7, 7),
            GetSysColor(COLOR_BTNFACE));  // the key colour is see-through
  EXPECT_TRUE(testsupport::Click(hwnd));
  EXPECT_EQ(clicks, 1);

  button.SetEnabled(false);
  EXPECT_EQ(testsupport::PixelAt(hwnd, 13, 13), kGrey);
  EXPECT_FALSE(testsupport::Click(hwnd));
  EXPECT_EQ(clicks, 1);
  (void)kKey;
}

TEST(BitBtn, DrawsItsPictureAndStillClicksAsAPushButton) {
  Owned<gui::Form> form;
  auto& button = form->Add<gui::BitBtn>();
  button.SetParent(&*form);
  button.SetBounds(8, 8, 40, 30);
  button.SetGlyph(TwoImages(), 2);
  int clicks = 0;
  button.OnClick = [&](core::Component&) { ++clicks; };
  form->Show();
  // Centring the 16 x 16 image in 40 x 30 puts it at (12, 7); 6 further each way falls inside the
  // coloured square, which spans 4 to 11.
  EXPECT_EQ(testsupport::PixelAt(button.Handle(), 12 + 6, 7 + 6), kRed);
  EXPECT_TRUE(testsupport::Click(button.Handle()));
  EXPECT_EQ(clicks, 1);
  button.SetEnabled(false);
  EXPECT_EQ(testsupport::PixelAt(button.Handle(), 12 + 6, 7 + 6), kGrey);
}

TEST(TabOrder, OrdersTheChildWindowsForTheTabKey) {
  Owned<gui::Form> form;
  auto& first = form->Add<gui::Edit>();
  auto& second = form->Add<gui::Edit>();
  first.SetParent(&*form);
  second.SetParent(&*form);
  // Moving second to the front pushes first from 0 to 1.
  second.SetTabOrder(0);
  EXPECT_EQ(second.TabOrder(), 0);
  EXPECT_EQ(first.TabOrder(), 1);
  form->Show();
  // GW_CHILD gives the top window of the Z order, the order in which dialog navigation goes
  // through the children.
  EXPECT_EQ(GetWindow(form->Handle(), GW_CHILD), second.Handle());
  first.SetTabOrder(0);
  EXPECT_EQ(GetWindow(form->Handle(), GW_CHILD), first.Handle());
  EXPECT_EQ(GetNextDlgTabItem(form->Handle(), first.Handle(), FALSE), second.Handle());
}

TEST(SpeedButton, AltAndTheUnderlinedLetterClickIt) {
  Owned<gui::Form> form;
  auto& details = form->Add<gui::SpeedButton>();
  auto& other = form->Add<gui::Panel>();
  details.SetParent(&*form);
  other.SetParent(&*form);
  details.SetCaption(L"&Ver Detalles");
  int clicks = 0;
  details.OnClick = [&](core::Component&) { ++clicks; };
  form->Show();
  // Sent to the panel and not to the button, since the shortcut has to work wherever the focus is.
  // The lower-case v must match the capital after the ampersand.
  SendMessageW(other.Handle(), WM_SYSCHAR, L'v', 0);
  EXPECT_EQ(clicks, 1);
  SendMessageW(other.Handle(), WM_SYSCHAR, L'x', 0);
  EXPECT_EQ(clicks, 1);
}

TEST(RadioGroup, ItemsInColumnsWithOneSelection) {
  Owned<gui::Form> form;
  auto& group = form->Add<gui::RadioGroup>();
  group.SetParent(&*form);
  group.SetBounds(3, 395 - 390, 283, 47);
  group.SetCaption(L"Separador");
  group.SetColumns(3);
  group.SetItems({L"Coma", L"Punto/Coma", L"Tabulador"});
  group.SetItemIndex(1);
  int clicks = 0;
  group.OnClick = [&](core::Component&) { ++clicks; };
  form->Show();

  auto buttons = RadioButtons(group.Handle());
  ASSERT_EQ(buttons.size(), 3u);
  const wchar_t* captions[] = {L"Coma", L"Punto/Coma", L"Tabulador"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(testsupport::TextOf(buttons[i]), captions[i]);
    EXPECT_EQ(WindowRectInParent(buttons[i]).top, WindowRectInParent(buttons[0]).top);
    EXPECT_EQ(SendMessageW(buttons[i], BM_GETCHECK, 0, 0), i == 1 ? BST_CHECKED : BST_UNCHECKED);
  }

  // A click on the third button must move the selection, clear the second button and raise OnClick
  // once.
  EXPECT_TRUE(testsupport::Click(
      testsupport::FindByClassAndCaption(group.Handle(), L"Button", L"Tabulador")));
  EXPECT_EQ(group.ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(SendMessageW(buttons[1], BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(buttons[2], BM_GETCHECK, 0, 0), BST_CHECKED);

  // Out-of-range indexes are kept within -1 .. items - 1; setting it is no click.
  struct Case {
    int set, kept;
  } cases[] = {{7, 2}, {-5, -1}, {0, 0}};
  for (auto c : cases) {
    group.SetItemIndex(c.set);
    EXPECT_EQ(group.ItemIndex(), c.kept);
  }
  EXPECT_EQ(clicks, 1);
  group.SetItems({L"a", L"b"});
  // The old buttons must be gone: three left over would make five.
  EXPECT_EQ(RadioButtons(group.Handle()).size(), 2u);
  EXPECT_EQ(group.ItemIndex(), 0);
}

TEST(GroupBox, AlignedPanelsFitUnderTheCaptionAndShrinkWithIt) {
  Owned<gui::Form> form;
  form->SetFont(gui::Font{L"MS Sans Serif", 8});
  auto& box = form->Add<gui::GroupBox>();
  auto& times = form->Add<gui::Panel>();
  auto& bar = form->Add<gui::Panel>();
  box.SetParent(&*form);
  box.SetCaption(L" Estadísticas ");
  box.SetBounds(0, 89, 507, 60);
  times.SetParent(&box);
  times.SetAlign(gui::Align::Top);
  times.SetHeight(26);
  bar.SetParent(&box);
  bar.SetAlign(gui::Align::Top);
  // Only a starting position: alignment then moves the bar up against the panel above it.
  bar.SetTop(40);
  bar.SetHeight(17);
  form->Show();

  EXPECT_GT(times.Top(), 8);  // below the caption
  EXPECT_EQ(bar.Top(), times.Top() + 26);
  EXPECT_EQ(times.Left(), 2);
  // The frame takes 2 pixels on each side, which leaves 503 of 507.
  EXPECT_EQ(times.Width(), 507 - 4);
  // A hidden panel gives up its place to the bar but keeps its height of 26.
  times.SetVisible(false);
  EXPECT_EQ(bar.Top(), times.Top());
  EXPECT_EQ(times.Height(), 26);
}

TEST(ScrollBox, ScrollsChildrenThatReachBeyondIt) {
  Owned<gui::Form> form;
  auto& box = form->Add<gui::ScrollBox>();
  auto& distant = form->Add<gui::Panel>();
  box.SetParent(&*form);
  box.SetAlign(gui::Align::Client);
  distant.SetParent(&box);
  // Reaches down to 450 but only 60 across, so a client area of 200 x 150 needs the vertical bar
  // alone.
  distant.SetBounds(10, 400, 50, 50);
  form->SetClientSize(200, 150);
  form->Show();

  EXPECT_TRUE(GetWindowLongW(box.Handle(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(GetWindowLongW(box.Handle(), GWL_STYLE) & WS_HSCROLL);
  box.ScrollTo(0, 300);
  // The window moves up by the scroll position: 400 - 300 = 100.
  EXPECT_EQ(WindowRectInParent(distant.Handle()).top, 100);
  EXPECT_EQ(distant.Top(), 400);  // the stored position is the content's

  // The panel now ends at 70, within the 150 available, so the position must also return to 0 or
  // the panel would stay shifted.
  distant.SetTop(20);  // everything fits again: the bar goes
  EXPECT_EQ(box.VertPosition(), 0);
  EXPECT_FALSE(GetWindowLongW(box.Handle(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(WindowRectInParent(distant.Handle()).top, 20);
}
