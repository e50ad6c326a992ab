#pragma once
// The values of one field over all rows of an answer, kept compactly: texts
// as UTF-8 in one buffer with an offset per row, numbers in plain vectors,
// and a null mark per row. A hundred thousand rows cost a few megabytes.
// Values arrive one at a time as the answer is read, so the number of rows
// is not known beforehand: the buffers grow by a quarter at a time rather
// than doubling, which keeps the unused room small for a large answer.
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
  // Each appends the value of the next row; false when it does not fit the
  // type (a JSON string for a text or a date, a whole number within range for
  // the integers, any number for a float, true or false for a boolean).
  void AppendNull();
  bool AppendBool(bool value);
  bool AppendInteger(int64_t value);
  bool AppendDouble(double value);  // a number with a fraction or an exponent
  bool AppendString(std::string_view value);

  std::size_t Size() const { return nulls_.size(); }
  bool IsNull(std::size_t row) const { return nulls_[row]; }
  std::string_view Text(std::size_t row) const;
  int32_t Integer(std::size_t row) const { return integers_[row]; }
  double Float(std::size_t row) const { return floats_[row]; }  // floats and dates

private:
  void Appended(bool null);

  FieldType type_;
  std::vector<bool> nulls_;
  std::vector<uint32_t> ends_;  // text of row r: chars_[ends_[r-1] .. ends_[r])
  std::string chars_;
  std::vector<int32_t> integers_;  // integers and booleans
  std::vector<double> floats_;
};

}  // namespace remote
