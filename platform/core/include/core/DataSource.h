#pragma once
// Links data-aware controls to a dataset; the dataset may live in another
// container (a data module) than the controls.
#include <functional>
#include <vector>

#include "core/Component.h"
#include "core/Export.h"

namespace core {

class DataSet;

class CORE_API DataSource : public Component {
public:
  using Component::Component;
  ~DataSource() override;

  DataSet* GetDataSet() const { return dataSet_; }
  void SetDataSet(DataSet* dataSet);

  // Listeners are told when the dataset opens, closes or changes its rows,
  // and (gone) when this data source is destroyed, so that controls bound to
  // it drop their pointer whatever the order in which owners free things.
  using Listener = std::function<void()>;
  int Listen(Listener listener, Listener gone = nullptr);
  void Unlisten(int id);

private:
  friend class DataSet;
  void DataChanged();
  void DataSetGone() {
    dataSet_ = nullptr;
    DataChanged();
  }

  DataSet* dataSet_ = nullptr;
  int nextId_ = 1;
  std::vector<std::pair<int, Listener>> listeners_;
  std::vector<std::pair<int, Listener>> goneListeners_;
};

}  // namespace core
