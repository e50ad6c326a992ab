#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "gui/Form.h"
#include "gui/Label.h"
#include "gui/Panel.h"
#include "testsupport/Windows.h"

namespace {

// A panel that writes its name into a log when it is destroyed.
class LoggedPanel : public gui::Panel {
public:
  LoggedPanel(core::Component* owner, std::vector<std::wstring>& log, std::wstring name)
      : gui::Panel(owner), log_(log) {
    SetName(std::move(name));
  }
  ~LoggedPanel() override { log_.push_back(Name()); }

private:
  std::vector<std::wstring>& log_;
};

}  // namespace

TEST(Ownership, AnOwnerFreesItsComponentsInReverseOrderAndTheirWindowsGo) {
  std::vector<std::wstring> log;
  std::vector<HWND> windows;
  {
    Owned<gui::Form> form;
    auto& a = form->Add<LoggedPanel>(log, L"a");
    auto& b = form->Add<LoggedPanel>(log, L"b");
    auto& c = form->Add<LoggedPanel>(log, L"c");
    a.SetParent(&*form);
    b.SetParent(&a);
    c.SetParent(&b);
    form->Show();
    windows = {form->Handle(), a.Handle(), b.Handle(), c.Handle()};
    for (HWND h : windows) EXPECT_TRUE(IsWindow(h));
  }
  EXPECT_EQ(log, (std::vector<std::wstring>{L"c", L"b", L"a"}));
  for (HWND h : windows) EXPECT_FALSE(IsWindow(h));
}

TEST(Ownership, AParentFreedBeforeItsChildrenLeavesThemWithoutParent) {
  Owned<gui::Form> form;
  std::vector<std::wstring> log;
  auto& label = form->Add<gui::Label>();
  auto& panel = form->Add<LoggedPanel>(log, L"panel");
  panel.SetParent(&*form);
  label.SetParent(&panel);
  label.SetCaption(L"Fecha Inicio");
  form->Show();
  HWND labelWindow = label.Handle();

  EXPECT_TRUE(form->Free(panel));
  EXPECT_EQ(log, std::vector<std::wstring>{L"panel"});
  EXPECT_EQ(label.Parent(), nullptr);
  EXPECT_FALSE(label.HandleAllocated());
  EXPECT_FALSE(IsWindow(labelWindow));

  // Placed again, it gets a new window under the new parent.
  label.SetParent(&*form);
  EXPECT_TRUE(label.HandleAllocated());
  EXPECT_EQ(GetParent(label.Handle()), form->Handle());
}

TEST(Ownership, FreeingAChildTakesItOutOfItsParent) {
  Owned<gui::Form> form;
  auto& panel = form->Add<gui::Panel>();
  auto& keep = form->Add<gui::Panel>();
  panel.SetParent(&*form);
  keep.SetParent(&*form);
  panel.SetAlign(gui::Align::Top);
  keep.SetAlign(gui::Align::Top);
  form->Show();
  HWND hwnd = panel.Handle();
  EXPECT_EQ(keep.Top(), panel.Height());
  EXPECT_TRUE(form->Free(panel));
  EXPECT_FALSE(IsWindow(hwnd));
  ASSERT_EQ(form->Children().size(), 1u);
  EXPECT_EQ(form->Children()[0], &keep);
  EXPECT_EQ(keep.Top(), 0);  // the space is given back
  gui::Panel stranger(nullptr);
  EXPECT_FALSE(form->Free(stranger));
}

TEST(Ownership, HandlesAreMadeLazilyParentsFirst) {
  Owned<gui::Form> form;
  auto& panel = form->Add<gui::Panel>();
  auto& label = form->Add<gui::Label>();
  panel.SetParent(&*form);
  label.SetParent(&panel);
  EXPECT_FALSE(form->HandleAllocated());
  HWND l = label.Handle();  // asks for the whole chain
  EXPECT_TRUE(form->HandleAllocated());
  EXPECT_TRUE(panel.HandleAllocated());
  EXPECT_EQ(GetParent(l), panel.Handle());
  EXPECT_EQ(GetParent(panel.Handle()), form->Handle());
  gui::Label orphan(nullptr);
  EXPECT_THROW(orphan.Handle(), core::Exception);
}

// Ids are unique in the whole tree however it was built: here a panel gets
// its children before it gets its own parent, and a built subtree moves
// between trees.
TEST(Ownership, ControlIdsAreUniqueInTheTreeWhateverTheOrderOfBuilding) {
  Owned<gui::Form> form, other;
  auto& first = form->Add<gui::Label>();
  first.SetParent(&*form);
  auto& panel = form->Add<gui::Panel>();
  auto& inner = form->Add<gui::Panel>();
  auto& a = form->Add<gui::Label>();
  auto& b = form->Add<gui::Label>();
  inner.SetParent(&panel);
  a.SetParent(&panel);
  b.SetParent(&inner);
  panel.SetParent(&*form);  // children first, parent last
  auto& elsewhere = other->Add<gui::Label>();
  elsewhere.SetParent(&*other);
  auto& moved = other->Add<gui::Label>();
  auto& holder = other->Add<gui::Panel>();
  moved.SetParent(&holder);
  holder.SetParent(&*other);
  holder.SetParent(&inner);  // a subtree of one tree into another

  std::vector<HWND> windows = {first.Handle(), panel.Handle(),  inner.Handle(), a.Handle(),
                               b.Handle(),     holder.Handle(), moved.Handle()};
  std::set<int> ids;
  for (HWND w : windows) {
    ids.insert(GetDlgCtrlID(w));
    EXPECT_EQ(testsupport::FindById(form->Handle(), GetDlgCtrlID(w)), w);
  }
  EXPECT_EQ(ids.size(), windows.size());
}

namespace {

// A component that points at another it does not own, as a dataset points at
// its connection.
class Pointing : public core::Component {
public:
  using core::Component::Component;
  void Point(core::Component* target) {
    if (target_) RemoveFreeNotification(*target_);
    target_ = target;
    if (target_) FreeNotification(*target_);
  }
  core::Component* target_ = nullptr;
  int gone = 0;

protected:
  void Gone(core::Component& c) override {
    ++gone;
    if (&c == target_) target_ = nullptr;
  }
};

}  // namespace

// Whichever of two linked components goes first tells the other, once, also
// when both point at each other and one points elsewhere after; an unlinked
// one tells nothing.
TEST(Ownership, ALinkedComponentThatGoesFirstTellsTheOther) {
  core::Component owner(nullptr);
  auto& a = owner.Add<Pointing>();
  auto& target = owner.Add<core::Component>();
  a.Point(&target);
  a.Point(&target);
  ASSERT_TRUE(owner.Free(target));
  EXPECT_EQ(a.target_, nullptr);
  EXPECT_EQ(a.gone, 1);

  auto& b = owner.Add<Pointing>();
  auto& c = owner.Add<Pointing>();
  auto& elsewhere = owner.Add<core::Component>();
  b.Point(&c);
  c.Point(&b);
  b.Point(&elsewhere);  // c still points at b
  ASSERT_TRUE(owner.Free(b));
  EXPECT_EQ(c.target_, nullptr);
  EXPECT_EQ(c.gone, 1);

  auto& d = owner.Add<Pointing>();
  auto& e = owner.Add<core::Component>();
  auto& f = owner.Add<core::Component>();
  d.Point(&e);
  d.Point(&f);  // unlinks e
  ASSERT_TRUE(owner.Free(e));
  EXPECT_EQ(d.gone, 0);
  EXPECT_EQ(d.target_, &f);
}

namespace {

// A component with a link to another, keeping what the link read each time
// it told that its target went.
class Holder : public core::Component {
public:
  using core::Component::Component;
  core::ComponentLink<core::Component> link{*this, [this] { told.push_back(link.Get()); }};
  std::vector<core::Component*> told;
};

}  // namespace

// A link tells its holder when the target is freed first, once, with the link
// already empty; not when it was pointed elsewhere or cleared before, and
// nothing is told to a holder freed first.
TEST(Ownership, ALinkTellsItsHolderWhenItsTargetGoesFirst) {
  core::Component owner(nullptr);
  auto& target = owner.Add<core::Component>();
  auto& elsewhere = owner.Add<core::Component>();
  auto& watching = owner.Add<Holder>();
  auto& moved = owner.Add<Holder>();
  auto& cleared = owner.Add<Holder>();
  watching.link.Set(&target);
  moved.link.Set(&target);
  moved.link.Set(&elsewhere);
  cleared.link.Set(&target);
  cleared.link.Set(nullptr);
  ASSERT_TRUE(owner.Free(target));
  EXPECT_EQ(watching.told, std::vector<core::Component*>{nullptr});
  EXPECT_TRUE(moved.told.empty());
  EXPECT_TRUE(cleared.told.empty());
  EXPECT_EQ(moved.link.Get(), &elsewhere);

  // The holder first: its link goes with it, and its target later has
  // no one to tell.
  ASSERT_TRUE(owner.Free(moved));
  ASSERT_TRUE(owner.Free(elsewhere));
}
