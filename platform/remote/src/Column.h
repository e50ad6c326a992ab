#pragma once
// The values of one field over all rows of an answer, kept compactly: texts
// as UTF-8 in one buffer with an offset per row, numbers in plain vectors,
// and a null mark per row. A hundred thousand rows cost a few megabytes.
#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/FieldType.h"

namespace remote {

class Column {
public:
  explicit Column(FieldType type) : type_(type) {}

  void Clear();
  void Reserve(std::size_t rows);
  // Appends the JSON value of one row; false when it does not fit the type.
  bool Append(const rapidjson::Value& value);

  std::size_t Size() const { return nulls_.size(); }
  bool IsNull(std::size_t row) const { return nulls_[row]; }
  std::string_view Text(std::size_t row) const;
  int32_t Integer(std::size_t row) const { return integers_[row]; }
  double Float(std::size_t row) const { return floats_[row]; }  // floats and dates

private:
  void AppendNull();

  FieldType type_;
  std::vector<bool> nulls_;
  std::vector<uint32_t> ends_;  // text of row r: chars_[ends_[r-1] .. ends_[r])
  std::string chars_;
  std::vector<int32_t> integers_;  // integers and booleans
  std::vector<double> floats_;
};

}  // namespace remote
