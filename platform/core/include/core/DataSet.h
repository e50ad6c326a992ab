#pragma once
// What data-aware controls need of a dataset: whether it is open, its rows and
// the text of a field in a row. Concrete datasets (the remote client dataset)
// derive from it and tell their data sources when their content changes.
#include <string>
#include <string_view>

#include "core/Component.h"
#include "core/Export.h"

namespace core {

class CORE_API DataSet : public Component {
public:
  using Component::Component;

  virtual bool Active() const = 0;
  virtual int RecordCount() const = 0;
  // Index of the field with that name, or -1.
  virtual int FieldIndex(std::wstring_view fieldName) const = 0;
  // Display text of a field in a row (0-based), for grids.
  virtual std::wstring TextAt(int row, int field) const = 0;

  // Holds the data-aware controls while a caller walks the rows: moves and
  // changes are not shown while any hold lasts, and the last release shows
  // the state reached, once. Holds nest. Use DisabledControls to pair them.
  void DisableControls() { ++holds_; }
  void EnableControls();
  bool ControlsDisabled() const { return holds_ > 0; }

protected:
  // Called by derived datasets after opening, closing or moving: tells each
  // data source linked to this dataset.
  void NotifyDataChanged();

private:
  int holds_ = 0;
  bool changedWhileHeld_ = false;
};

}  // namespace core
