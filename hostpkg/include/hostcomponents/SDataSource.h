#pragma once
#include "gui/DataSource.h"

class SDataSource : public gui::DataSource {
public:
  using gui::DataSource::DataSource;
};
