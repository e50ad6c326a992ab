/*
 * Checks where aligned controls end up, how fonts pass from parent to child and how a form places
 * itself on the screen or inside another window. Layout is computed on the controls' own numbers,
 * so positions must be right before a window exists and match the real windows afterwards. Each
 * change of size, visibility, bevel or font is followed directly by its expectation, with no
 * explicit layout call between.
 */
#include <gtest/gtest.h>

#include "GuiTestUtil.h"
#include "gui/Form.h"
#include "gui/Label.h"
#include "gui/Panel.h"

using gui::Align;

namespace {

// Five panels docked in one form, one for each alignment, with the arithmetic for where they
// belong. The members are initialised in declaration order, which is also the order in which the
// panels join the form.
struct Docked {
  gui::Form& form;
  gui::Panel& top;
  gui::Panel& bottom;
  gui::Panel& left;
  gui::Panel& right;
  gui::Panel& client;

  explicit Docked(gui::Form& f)
      : form(f),
        top(Make(f, Align::Top, 0, 50)),
        bottom(Make(f, Align::Bottom, 0, 20)),
        left(Make(f, Align::Left, 30, 0)),
        right(Make(f, Align::Right, 40, 0)),
        client(Make(f, Align::Client, 0, 0)) {}

  static gui::Panel& Make(gui::Form& f, Align align, int width, int height) {
    auto& p = f.Add<gui::Panel>();
    // A width or height of 0 marks a side that the alignment decides; 10 is only a placeholder for
    // it. The other side is set before SetAlign because the docked panel must keep it as its
    // thickness.
    p.SetBounds(0, 0, width ? width : 10, height ? height : 10);
    p.SetParent(&f);
    p.SetAlign(align);
    return p;
  }

  // Where each panel must be for a client area of w x h.
  void Expect(int w, int h) {
    // Top and bottom take the full width, left and right share the height between them, and client
    // gets the rest. For 400 x 300 that leaves the client panel from (30, 50) to (360, 280).
    struct Row {
      gui::Panel& p;
      RECT r;
      const char* what;
    } rows[] = {
        {top, {0, 0, w, 50}, "top"},
        {bottom, {0, h - 20, w, h}, "bottom"},
        {left, {0, 50, 30, h - 20}, "left"},
        {right, {w - 40, 50, w, h - 20}, "right"},
        {client, {30, 50, w - 40, h - 20}, "client"},
    };
    for (auto& row : rows) {
      EXPECT_TRUE(SameBounds(row.p, row.r))
          << row.what << " at " << row.p.Left() << "," << row.p.Top() << " " << row.p.Width() << "x"
          << row.p.Height();
      // Asking for Handle() is limited to panels that already have a window, so the check before
      // Show compares only the stored bounds.
      if (row.p.HandleAllocated()) {
        RECT actual = WindowRectInParent(row.p.Handle());
        EXPECT_TRUE(EqualRect(&actual, &row.r)) << row.what << " window";
      }
    }
  }
};

}  // namespace

TEST(Layout, AlignedChildrenShareTheClientAreaBeforeAndAfterTheWindowsExist) {
  Owned<gui::Form> form;
  form->SetBorderStyle(gui::BorderStyle::Single);
  form->SetClientSize(400, 300);
  Docked d(*form);
  // No window has been shown yet; the same rectangles are expected again after Show.
  d.Expect(400, 300);

  form->Show();
  ASSERT_TRUE(form->Showing());
  RECT client;
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  EXPECT_GT(form->Height(), form->ClientHeight());  // outer height includes the frame
  d.Expect(400, 300);

  form->SetClientSize(500, 200);
  d.Expect(500, 200);

  // A hidden aligned control gives up its place and keeps its size.
  d.top.SetVisible(false);
  // With the top panel hidden, the others move up by its 50 pixels, while its own height is
  // remembered for when it returns.
  EXPECT_EQ(d.left.Top(), 0);
  EXPECT_EQ(d.client.Top(), 0);
  EXPECT_EQ(d.top.Height(), 50);
  d.top.SetVisible(true);
  d.Expect(500, 200);

  // Growing a top-aligned control pushes the others.
  d.top.SetHeight(80);
  EXPECT_EQ(d.client.Top(), 80);
  EXPECT_EQ(d.client.Height(), 200 - 80 - 20);
}

TEST(Layout, TopAlignedControlsStackInTheirOrderAndKeepItWhenResized) {
  Owned<gui::Form> form;
  form->SetBorderStyle(gui::BorderStyle::None);
  form->SetClientSize(300, 400);
  EXPECT_EQ(form->Width(), 300);  // no frame at all
  auto& first = form->Add<gui::Panel>();
  auto& second = form->Add<gui::Panel>();
  first.SetParent(&*form);
  first.SetAlign(Align::Top);
  first.SetHeight(57);
  second.SetParent(&*form);
  second.SetAlign(Align::Top);
  // Placed just below the first panel's 57 pixels, so it stacks second. When the first grows to
  // 60, this one must move to 60 and keep its height of 296.
  second.SetTop(57);
  second.SetHeight(296);
  EXPECT_EQ(second.Top(), 57);
  first.SetHeight(60);
  EXPECT_EQ(second.Top(), 60);
  EXPECT_EQ(second.Height(), 296);
  EXPECT_EQ(second.Width(), 300);
}

TEST(Layout, BevelledPanelKeepsAlignedChildrenInsideItsEdge) {
  Owned<gui::Form> form;
  auto& panel = form->Add<gui::Panel>();
  panel.SetParent(&*form);
  panel.SetBounds(0, 0, 100, 60);
  auto& inner = form->Add<gui::Panel>();
  inner.SetParent(&panel);
  inner.SetAlign(Align::Client);
  // The bevel takes one pixel on each side, so 100 x 60 leaves (1, 1) to (99, 59); removing it
  // must lay out the child again at once.
  EXPECT_TRUE(SameBounds(inner, RECT{1, 1, 99, 59}));
  panel.SetBevel(false);
  EXPECT_TRUE(SameBounds(inner, RECT{0, 0, 100, 60}));
}

TEST(Layout, FontsAreInheritedUntilAControlSetsItsOwn) {
  Owned<gui::Form> form;
  auto& panel = form->Add<gui::Panel>();
  auto& plain = form->Add<gui::Label>();
  auto& bold = form->Add<gui::Label>();
  panel.SetParent(&*form);
  plain.SetParent(&panel);
  bold.SetParent(&panel);
  plain.SetCaption(L"Path Base:");
  bold.SetCaption(L"Path Base:");
  bold.SetFont(gui::Font{L"Tahoma", 8, true, RGB(0, 0, 128)});
  // Set after the labels are in place: the change has to travel through the panel to the plain
  // label and stop at the one with its own font.
  form->SetFont(gui::Font{L"MS Sans Serif", 10});

  EXPECT_EQ(plain.GetFont().name, L"MS Sans Serif");
  EXPECT_EQ(plain.GetFont().size, 10);
  EXPECT_EQ(bold.GetFont().name, L"Tahoma");
  EXPECT_TRUE(bold.GetFont().bold);
  EXPECT_EQ(bold.GetFont().color, RGB(0, 0, 128));

  // Auto-sized labels measure their text in their own font.
  form->SetFont(gui::Font{L"Tahoma", 8});
  // Both labels now have the same text, face and size, so only the bold weight can make the
  // difference.
  EXPECT_GT(bold.Width(), plain.Width());
  int before = plain.Width();
  plain.SetCaption(L"Path Base: C:\\Datos\\Empresa");
  EXPECT_GT(plain.Width(), before);
  // From here the width belongs to the caller, and a longer caption must not change it.
  plain.SetAutoSize(false);
  plain.SetWidth(20);
  plain.SetCaption(L"un texto bastante más largo");
  EXPECT_EQ(plain.Width(), 20);
}

TEST(Layout, ScreenCentredFormAndEmbeddedForm) {
  Owned<gui::Form> form;
  form->SetBorderStyle(gui::BorderStyle::Single);
  form->SetClientSize(507, 181);
  form->SetPosition(gui::Position::ScreenCenter);
  form->Show();
  RECT r;
  GetWindowRect(form->Handle(), &r);
  // Centring uses the outer size including the frame, not the 507 x 181 client area.
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - form->Width()) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - form->Height()) / 2);
  EXPECT_FALSE(GetWindowLongW(form->Handle(), GWL_STYLE) & WS_THICKFRAME);

  // Declared after the host form, so it is destroyed first, while its parent window still exists.
  Owned<gui::Form> guest;
  guest->SetBorderStyle(gui::BorderStyle::None);
  guest->SetClientSize(200, 100);
  guest->SetParentWindow(form->Handle());
  guest->SetBounds(10, 20, guest->Width(), guest->Height());
  guest->Show();
  HWND g = guest->Handle();
  EXPECT_EQ(GetParent(g), form->Handle());
  EXPECT_TRUE(GetWindowLongW(g, GWL_STYLE) & WS_CHILD);
  // The 200 x 100 guest at (10, 20) ends at 10 + 200 = 210 and 20 + 100 = 120 in the host's client
  // coordinates.
  RECT placed = WindowRectInParent(g), wanted{10, 20, 210, 120};
  EXPECT_TRUE(EqualRect(&placed, &wanted));

  // The host sizes the window: the form follows.
  MoveWindow(g, 0, 0, 300, 150, TRUE);
  // The move went straight to the window, past the form's setters, so these values must come from
  // the window's messages. Without a border, client and outer size are the same.
  EXPECT_EQ(guest->ClientWidth(), 300);
  EXPECT_EQ(guest->Height(), 150);
  EXPECT_EQ(guest->Left(), 0);
}
