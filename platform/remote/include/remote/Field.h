#pragma once
// A declared column of a client dataset: its name, type and size, and the
// values of every row of the open answer, read at the dataset's current row.
#include <cstddef>
#include <memory>
#include <string>

#include "core/Component.h"
#include "remote/Export.h"
#include "remote/FieldType.h"

namespace remote {

class ClientDataSet;
class Column;

class REMOTE_API Field : public core::Component {
public:
  Field(ClientDataSet* dataSet, std::wstring fieldName, FieldType type, int size, bool required);
  ~Field() override;

  const std::wstring& FieldName() const { return fieldName_; }
  FieldType DataType() const { return type_; }
  int Size() const { return size_; }
  bool Required() const { return required_; }

  // Values at the dataset's current row. A closed dataset raises EDatabaseError;
  // an open one without rows reads as null.
  bool IsNull() const;
  // Text as stored (blanks kept), integers in decimal, floats in the general
  // format (core::FloatToStr), booleans "True"/"False", dates in the short date
  // format (with the time when there is one), null as empty text.
  std::wstring AsString() const;
  double AsFloat() const;
  int AsInteger() const;
  bool AsBoolean() const;

  // The text form of the value in any row (0-based), for grids.
  std::wstring TextAt(std::size_t row) const;

private:
  friend class ClientDataSet;
  Column& Values() { return *values_; }
  std::size_t CurrentRow() const;  // checks that the dataset is open and has rows

  ClientDataSet& dataSet_;
  std::wstring fieldName_;
  FieldType type_;
  int size_;
  bool required_;
  std::unique_ptr<Column> values_;
};

}  // namespace remote
