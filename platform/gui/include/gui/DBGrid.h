#pragma once
// A data-aware grid: a virtual list view bound to a data source. It asks
// the dataset only for the cells it paints, so ten rows or a hundred
// thousand cost the same. Columns are bound by field name.
#include <string>
#include <vector>

#include "core/Component.h"
#include "gui/Export.h"
#include "gui/WinControl.h"

namespace core {
class DataSet;
class DataSource;
}  // namespace core

namespace gui {

class GUI_API DBGrid : public WinControl {
public:
  struct Column {
    std::wstring fieldName;
    int width = -1;      // -1: the grid's default width
    std::wstring title;  // empty: the field name
  };

  explicit DBGrid(core::Component* owner);
  ~DBGrid() override;

  // Not owned: null once the data source is freed.
  core::DataSource* GetDataSource() const { return dataSource_.Get(); }
  void SetDataSource(core::DataSource* source);
  const std::vector<Column>& Columns() const { return columns_; }
  void SetColumns(std::vector<Column> columns);
  const Font& TitleFont() const { return titleFont_; }
  void SetTitleFont(const Font& font);
  int DefaultColumnWidth() const { return defaultColumnWidth_; }
  // The width a column is shown with.
  int ColumnWidth(int column) const;

  // Rows shown now (0 while the dataset is closed or missing).
  int RowCount() const;
  // The text the grid shows in a cell; empty outside the data.
  std::wstring CellText(int row, int column) const;

protected:
  CreateParams GetCreateParams() const override;
  void HandleCreated() override;
  bool NotifyFromParent(NMHDR& header, LRESULT& result) override;

private:
  core::DataSet* Data() const;
  int DataRows() const;
  void Refresh();
  void DataSourceGone();
  void MakeColumns();
  void ApplyTitleFont();

  core::ComponentLink<core::DataSource> dataSource_{*this, [this] { DataSourceGone(); }};
  int listenId_ = 0;
  std::vector<Column> columns_;
  Font titleFont_;
  UniqueFont titleFontHandle_;
  int defaultColumnWidth_ = 124;  // about twenty characters of the default font
};

}  // namespace gui
