/*
 * Adds nothing to core::DataSource but a distinct type, inheriting its constructors.
 */
#pragma once
#include "core/DataSource.h"

class SDataSource : public core::DataSource {
public:
  using core::DataSource::DataSource;
};
