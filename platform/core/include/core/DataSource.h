#pragma once
// Links data-aware controls to a dataset; the dataset may live in another
// container (a data module) than the controls, and either may be freed first.
#include <functional>
#include <utility>
#include <vector>

#include "core/Component.h"
#include "core/Export.h"

namespace core {

class DataSet;

class CORE_API DataSource : public Component {
public:
  using Component::Component;

  // Not owned: null once the dataset is freed.
  DataSet* GetDataSet() const { return dataSet_.Get(); }
  void SetDataSet(DataSet* dataSet);

  // Listeners are told when the dataset opens, closes or changes its rows,
  // and when another dataset is set or the dataset is freed: change events
  // only. A control that points at this data source learns that it went
  // through a link of its own, and unlistens when it goes first.
  using Listener = std::function<void()>;
  int Listen(Listener listener);
  void Unlisten(int id);

private:
  friend class DataSet;
  void DataChanged();

  ComponentLink<DataSet> dataSet_{*this, [this] { DataChanged(); }};
  int nextId_ = 1;
  std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace core
