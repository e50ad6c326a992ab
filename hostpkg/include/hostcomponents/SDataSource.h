#pragma once
#include "core/DataSource.h"

class SDataSource : public gui::DataSource {
public:
  using gui::DataSource::DataSource;
};
