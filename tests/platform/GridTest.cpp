#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "GuiTestUtil.h"
#include "core/DataSet.h"
#include "core/DataSource.h"
#include "core/DisabledControls.h"
#include "gui/DBGrid.h"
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
