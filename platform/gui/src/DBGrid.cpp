/*
 * Shows the records of a data source in a report-style list view that runs in virtual mode. The
 * grid stores only column definitions: the list view is told how many rows there are, then asks
 * through LVN_GETDISPINFOW for the cells it draws, and CellText reads those from the data set. A
 * change of source, data or columns ends in Refresh, which resets the count and repaints. Setters
 * may run before the window exists, since HandleCreated applies columns, title font and row count
 * again.
 */
#include "gui/DBGrid.h"

#include <commctrl.h>

#include "core/DataSet.h"
#include "core/DataSource.h"

namespace gui {

DBGrid::DBGrid(core::Component* owner) : WinControl(owner) { SetBounds(0, 0, 320, 120); }

// The listener held by the source captures this grid, so it has to be removed before the grid
// goes.
DBGrid::~DBGrid() { SetDataSource(nullptr); }

Control::CreateParams DBGrid::GetCreateParams() const {
  CreateParams cp;
  cp.stockClass = WC_LISTVIEWW;
  cp.style |= WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
  cp.exStyle = WS_EX_CLIENTEDGE;
  return cp;
}

void DBGrid::SetDataSource(core::DataSource* source) {
  if (source == GetDataSource()) return;
  // The id belongs to the old source and must be given back there before the link moves on.
  if (core::DataSource* old = GetDataSource()) old->Unlisten(listenId_);
  listenId_ = 0;
  dataSource_.Set(source);
  if (source) listenId_ = source->Listen([this] { Refresh(); });
  Refresh();
}

void DBGrid::SetColumns(std::vector<Column> columns) {
  columns_ = std::move(columns);
  MakeColumns();
  Refresh();
}

void DBGrid::SetTitleFont(const Font& font) {
  titleFont_ = font;
  // Dropping the cached handle makes ApplyTitleFont build one from the new font, now or when the
  // window is created.
  titleFontHandle_.reset();
  ApplyTitleFont();
}

int DBGrid::ColumnWidth(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return 0;
  int width = columns_[column].width;
  // A negative width stands for the default; zero is kept as a real width.
  return width < 0 ? defaultColumnWidth_ : width;
}

core::DataSet* DBGrid::Data() const {
  core::DataSource* source = GetDataSource();
  return source ? source->GetDataSet() : nullptr;
}

int DBGrid::DataRows() const {
  core::DataSet* data = Data();
  return data && data->Active() ? data->RecordCount() : 0;
}

int DBGrid::RowCount() const {
  if (HandleAllocated()) return static_cast<int>(SendMessageW(hwnd_, LVM_GETITEMCOUNT, 0, 0));
  return DataRows();
}

std::wstring DBGrid::CellText(int row, int column) const {
  core::DataSet* data = Data();
  if (!data || !data->Active() || row < 0 || row >= data->RecordCount() || column < 0 ||
      column >= static_cast<int>(columns_.size()))
    return {};
  int field = data->FieldIndex(columns_[column].fieldName);
  // A column whose field the data set lacks shows blank cells.
  return field < 0 ? std::wstring() : data->TextAt(row, field);
}

void DBGrid::HandleCreated() {
  WinControl::HandleCreated();
  ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  MakeColumns();
  ApplyTitleFont();
  Refresh();
}

void DBGrid::MakeColumns() {
  if (!HandleAllocated()) return;
  // Deletes the first column until the call fails, which happens once none is left.
  while (ListView_DeleteColumn(hwnd_, 0)) {
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    std::wstring title = columns_[i].title.empty() ? columns_[i].fieldName : columns_[i].title;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = title.data();
    column.cx = ColumnWidth(static_cast<int>(i));
    column.iSubItem = static_cast<int>(i);
    ListView_InsertColumn(hwnd_, static_cast<int>(i), &column);
  }
}

void DBGrid::ApplyTitleFont() {
  if (!HandleAllocated()) return;
  if (!titleFontHandle_) titleFontHandle_ = CreateFontHandle(titleFont_);
  if (HWND header = ListView_GetHeader(hwnd_))
    SendMessageW(header, WM_SETFONT, reinterpret_cast<WPARAM>(titleFontHandle_.get()), TRUE);
}

// The list view holds no rows of its own: only their number, and it asks
// for the text of the cells it shows.
void DBGrid::Refresh() {
  if (!HandleAllocated()) return;
  SendMessageW(hwnd_, LVM_SETITEMCOUNT, DataRows(), 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Freed first, the data source took its listeners with it; the link reads
// empty, so the grid shows no rows.
void DBGrid::DataSourceGone() {
  listenId_ = 0;
  Refresh();
}

bool DBGrid::NotifyFromParent(NMHDR& header, LRESULT& result) {
  if (header.code != LVN_GETDISPINFOW) return false;
  auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
  if ((info.item.mask & LVIF_TEXT) && info.item.pszText && info.item.cchTextMax > 0) {
    std::wstring text = CellText(info.item.iItem, info.item.iSubItem);
    // Cuts long text to the list view's buffer, terminator included: a cchTextMax of 260 leaves
    // room for 259 characters.
    lstrcpynW(info.item.pszText, text.c_str(), info.item.cchTextMax);
  }
  result = 0;
  return true;
}

}  // namespace gui
