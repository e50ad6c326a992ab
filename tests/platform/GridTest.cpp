#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "GuiTestUtil.h"
#include "core/DataSet.h"
#include "core/DataSource.h"
#include "core/DisabledControls.h"
#include "gui/DBGrid.h"
#include "gui/DataModule.h"
#include "gui/Form.h"

namespace {

// Rows made up on request ("r<row>c<field>"), counting what was asked for.
// The real dataset talks to a server; here the point is how often the grid asks.
class CountingDataSet : public core::DataSet {
public:
  CountingDataSet(core::Component* owner, int rows) : core::DataSet(owner), rows_(rows) {}
  bool Active() const override { return active_; }
  int RecordCount() const override { return active_ ? rows_ : 0; }
  int FieldIndex(std::wstring_view name) const override {
    for (int i = 0; i < 3; ++i)
      if (name == kFields[i]) return i;
    return -1;
  }
  std::wstring TextAt(int row, int field) const override {
    ++asked;
    return L"r" + std::to_wstring(row) + L"c" + std::to_wstring(field);
  }
  void SetActive(bool active) {
    active_ = active;
    NotifyDataChanged();
  }
  mutable int asked = 0;

private:
  static constexpr const wchar_t* kFields[] = {L"DETALLE", L"NODE", L"CHILD"};
  int rows_;
  bool active_ = false;
};

std::wstring ListText(HWND list, int row, int column) {
  wchar_t buffer[64] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 64;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return buffer;
}

}  // namespace

TEST(DBGrid, AHundredThousandRowsStayVirtual) {
  Owned<gui::Form> form;
  auto& data = form->Add<CountingDataSet>(100000);
  auto& source = form->Add<core::DataSource>();
  auto& grid = form->Add<gui::DBGrid>();
  source.SetDataSet(&data);
  grid.SetParent(&*form);
  grid.SetAlign(gui::Align::Client);
  grid.SetDataSource(&source);
  grid.SetColumns({{L"DETALLE", -1, L""}, {L"CHILD", 64, L""}, {L"NODE", 64, L"Nodo"}});
  grid.SetTitleFont(gui::Font{L"Tahoma", 8});
  form->SetClientSize(600, 300);
  form->Show();
  EXPECT_EQ(grid.RowCount(), 0);  // closed dataset: no rows

  data.SetActive(true);
  gui::GetApplication().ProcessMessages();
  UpdateWindow(grid.Handle());
  EXPECT_EQ(grid.RowCount(), 100000);
  EXPECT_EQ(SendMessageW(grid.Handle(), LVM_GETITEMCOUNT, 0, 0), 100000);
  // Only the rows on screen were asked for (a few dozen at most, not 300,000 cells).
  EXPECT_GT(data.asked, 0);
  EXPECT_LT(data.asked, 1000);

  // Columns follow the field names, not the dataset's order.
  EXPECT_EQ(grid.CellText(99999, 0), L"r99999c0");
  EXPECT_EQ(grid.CellText(99999, 1), L"r99999c2");
  EXPECT_EQ(ListText(grid.Handle(), 54321, 2), L"r54321c1");
  EXPECT_EQ(grid.CellText(100000, 0), L"");
  EXPECT_EQ(grid.ColumnWidth(0), grid.DefaultColumnWidth());
  EXPECT_EQ(ListView_GetColumnWidth(grid.Handle(), 1), 64);

  data.SetActive(false);
  EXPECT_EQ(grid.RowCount(), 0);
  EXPECT_EQ(grid.CellText(0, 0), L"");
}

TEST(DBGrid, ADataSourceFreedFirstIsLetGo) {
  Owned<gui::Form> form;
  auto& data = form->Add<CountingDataSet>(5);
  auto& grid = form->Add<gui::DBGrid>();
  auto& source = form->Add<core::DataSource>();
  source.SetDataSet(&data);
  data.SetActive(true);
  grid.SetParent(&*form);
  grid.SetColumns({{L"NODE", -1, L""}});
  grid.SetDataSource(&source);
  form->Show();
  EXPECT_EQ(grid.RowCount(), 5);
  form->Free(source);
  EXPECT_EQ(grid.GetDataSource(), nullptr);
  EXPECT_EQ(grid.RowCount(), 0);
}

// A walk over the rows under a hold draws nothing at each step; the grid
// follows again, with the final state, once the last hold ends, also when
// the scope is left by an exception.
TEST(DBGrid, AHeldDataSetIsShownOnlyWhenReleased) {
  Owned<gui::Form> form;
  auto& data = form->Add<CountingDataSet>(7);
  auto& source = form->Add<core::DataSource>();
  auto& grid = form->Add<gui::DBGrid>();
  source.SetDataSet(&data);
  grid.SetParent(&*form);
  grid.SetColumns({{L"NODE", -1, L""}});
  grid.SetDataSource(&source);
  form->Show();
  {
    core::DisabledControls outer(data);
    {
      core::DisabledControls inner(data);
      data.SetActive(true);
      EXPECT_TRUE(data.ControlsDisabled());
    }
    EXPECT_EQ(grid.RowCount(), 0) << "an inner release keeps the outer hold";
  }
  EXPECT_FALSE(data.ControlsDisabled());
  EXPECT_EQ(grid.RowCount(), 7);

  try {
    core::DisabledControls held(data);
    data.SetActive(false);
    throw std::runtime_error("the walk fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(data.ControlsDisabled());
  EXPECT_EQ(grid.RowCount(), 0);
  data.SetActive(true);
  EXPECT_EQ(grid.RowCount(), 7) << "after the holds the grid follows every change";
  data.EnableControls();  // an unpaired release is ignored
  EXPECT_FALSE(data.ControlsDisabled());
}

namespace {

enum class Part { DataSet, DataSource, Grid };

// A grid on a data source on an open dataset of five rows, all on one shown
// form, with a second listener counting the data source's change events.
// Parts are freed one at a time; each check then looks at what is left.
class LinkedParts {
public:
  LinkedParts() {
    source->SetDataSet(data);
    source->Listen([this] { ++changes; });
    grid->SetParent(&*form);
    grid->SetColumns({{L"NODE", -1, L""}});
    grid->SetDataSource(source);
    data->SetActive(true);
    form->Show();
  }

  void Free(Part part) {
    int before = changes;
    switch (part) {
      case Part::DataSet:
        ASSERT_TRUE(form->Free(*std::exchange(data, nullptr)));
        EXPECT_EQ(changes, before + (source ? 1 : 0)) << "the data source's listeners see it go";
        break;
      case Part::DataSource: ASSERT_TRUE(form->Free(*std::exchange(source, nullptr))); break;
      case Part::Grid: ASSERT_TRUE(form->Free(*std::exchange(grid, nullptr))); break;
    }
  }

  // A freed part reads as none, and a change of a surviving dataset reaches
  // whatever is still linked to it.
  void CheckSurvivors() {
    if (grid) {
      EXPECT_EQ(grid->GetDataSource(), source);
      EXPECT_EQ(grid->RowCount(), source && data ? 5 : 0);
    }
    if (source) {
      EXPECT_EQ(source->GetDataSet(), data);
    }
    if (!data) return;
    int before = changes;
    data->SetActive(false);
    EXPECT_EQ(grid ? grid->RowCount() : 0, 0);
    data->SetActive(true);
    EXPECT_EQ(changes, before + (source ? 2 : 0));
    EXPECT_EQ(grid ? grid->RowCount() : 0, grid && source ? 5 : 0);
  }

private:
  Owned<gui::Form> form;
  CountingDataSet* data = &form->Add<CountingDataSet>(5);
  core::DataSource* source = &form->Add<core::DataSource>();
  gui::DBGrid* grid = &form->Add<gui::DBGrid>();
  int changes = 0;
};

}  // namespace

// The grid points at its data source and the data source at its dataset;
// neither owns the other. In every order of freeing them one by one, each
// survivor reads the freed one as none and goes on working, and the owner
// then frees what is left.
TEST(DBGrid, EitherSideOfEachLinkMayBeFreedFirst) {
  const struct {
    const char* order;
    std::vector<Part> parts;
  } cases[] = {
      {"dataset, data source, grid", {Part::DataSet, Part::DataSource, Part::Grid}},
      {"dataset, grid, data source", {Part::DataSet, Part::Grid, Part::DataSource}},
      {"data source, dataset, grid", {Part::DataSource, Part::DataSet, Part::Grid}},
      {"data source, grid, dataset", {Part::DataSource, Part::Grid, Part::DataSet}},
      {"grid, data source, dataset", {Part::Grid, Part::DataSource, Part::DataSet}},
      {"grid, dataset, data source", {Part::Grid, Part::DataSet, Part::DataSource}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    LinkedParts linked;
    for (size_t n = 0; n < c.parts.size(); ++n) {
      SCOPED_TRACE(n + 1);
      linked.Free(c.parts[n]);
      linked.CheckSurvivors();
    }
  }
  for (size_t first = 0; first < 3; ++first) {
    SCOPED_TRACE("parts freed before the owner: " + std::to_string(first));
    LinkedParts linked;
    const Part order[] = {Part::DataSource, Part::DataSet, Part::Grid};
    for (size_t n = 0; n < first; ++n) linked.Free(order[n]);
  }
}

// As the module has them: a data module with the dataset and the grid's data
// source, and a form with the grid and a data source of its own on the
// module's dataset. Whichever container goes first, what the other holds
// reads as none and still works.
TEST(DBGrid, EitherContainerOfLinkedPartsMayBeFreedFirst) {
  for (bool moduleFirst : {true, false}) {
    SCOPED_TRACE(moduleFirst ? "the data module first" : "the form first");
    gui::Application& app = gui::GetApplication();
    auto& module = app.CreateForm<gui::DataModule>();
    auto& data = module.Add<CountingDataSet>(3);
    auto& moduleSource = module.Add<core::DataSource>();
    auto& form = app.CreateForm<gui::Form>();
    auto& grid = form.Add<gui::DBGrid>();
    auto& formSource = form.Add<core::DataSource>();
    int moduleChanges = 0, formChanges = 0;
    moduleSource.SetDataSet(&data);
    formSource.SetDataSet(&data);
    moduleSource.Listen([&] { ++moduleChanges; });
    formSource.Listen([&] { ++formChanges; });
    grid.SetParent(&form);
    grid.SetColumns({{L"NODE", -1, L""}});
    grid.SetDataSource(&moduleSource);
    data.SetActive(true);
    form.Show();
    ASSERT_EQ(grid.RowCount(), 3);

    if (moduleFirst) {
      app.Free(module);
      EXPECT_EQ(grid.GetDataSource(), nullptr);
      EXPECT_EQ(grid.RowCount(), 0);
      EXPECT_EQ(formSource.GetDataSet(), nullptr);
      EXPECT_EQ(formChanges, 2) << "opened, then the dataset gone";
      grid.SetDataSource(&formSource);
      EXPECT_EQ(grid.RowCount(), 0);
      app.Free(form);
    } else {
      app.Free(form);
      data.SetActive(false);
      EXPECT_EQ(moduleChanges, 2) << "opened, then closed";
      EXPECT_EQ(moduleSource.GetDataSet(), &data);
      app.Free(module);
    }
  }
}

// A change is told to each data source of the dataset once, and not to one
// that a listener freed or moved to another dataset while the change was
// being told.
TEST(DBGrid, ADataSourceFreedOrMovedDuringAChangeIsNotTold) {
  Owned<gui::Form> form;
  auto& data = form->Add<CountingDataSet>(2);
  auto& other = form->Add<CountingDataSet>(4);
  auto& first = form->Add<core::DataSource>();
  auto& freed = form->Add<core::DataSource>();
  auto& moved = form->Add<core::DataSource>();
  auto& last = form->Add<core::DataSource>();
  for (core::DataSource* s : {&first, &freed, &moved, &last}) s->SetDataSet(&data);
  int freedChanges = 0, movedChanges = 0, lastChanges = 0;
  freed.Listen([&] { ++freedChanges; });
  moved.Listen([&] { ++movedChanges; });
  last.Listen([&] { ++lastChanges; });
  bool once = true;
  first.Listen([&] {
    if (!std::exchange(once, false)) return;
    form->Free(freed);
    moved.SetDataSet(&other);
  });

  data.SetActive(true);
  EXPECT_EQ(freedChanges, 0);
  EXPECT_EQ(movedChanges, 1) << "told of its move, not of the old dataset's change";
  EXPECT_EQ(lastChanges, 1);
  EXPECT_EQ(moved.GetDataSet(), &other);
  data.SetActive(false);
  EXPECT_EQ(movedChanges, 1);
  EXPECT_EQ(lastChanges, 2);
}
