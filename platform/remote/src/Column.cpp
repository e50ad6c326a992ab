/*
 * Appends and reads back one field's values. An append first stores the value in the buffer that
 * suits the type, then Appended adds the null mark, so both keep one entry per row and a row
 * number indexes either. A value that does not fit is refused before anything is stored.
 */
#include "Column.h"

#include "IsoDateTime.h"

namespace remote {

namespace {

bool IsText(FieldType t) { return t == FieldType::String; }
bool IsInteger(FieldType t) {
  return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Boolean;
}

// Room for `more` items, growing by a quarter (and at least a little) when full.
template <class Container>
void MakeRoom(Container& c, std::size_t more) {
  if (c.size() + more <= c.capacity()) return;
  // A full buffer with capacity 4096 that needs one more item grows to 4096 + 1024 + 1024 = 6144.
  std::size_t wanted = c.size() + more;
  c.reserve(std::max(wanted, c.capacity() + c.capacity() / 4 + 1024));
}

template <class Container, class Value>
void Push(Container& c, Value v) {
  MakeRoom(c, 1);
  c.push_back(v);
}

}  // namespace

void Column::Clear() {
  nulls_ = {};
  ends_ = {};
  chars_ = {};
  integers_ = {};
  floats_ = {};
}

void Column::Appended(bool null) {
  if (nulls_.size() == nulls_.capacity())
    nulls_.reserve(nulls_.capacity() + nulls_.capacity() / 4 + 8192);
  nulls_.push_back(null);
}

void Column::AppendNull() {
  // A null takes a slot as well, here an empty text, or later rows would shift.
  if (IsText(type_)) Push(ends_, static_cast<uint32_t>(chars_.size()));
  else if (IsInteger(type_)) Push(integers_, 0);
  else Push(floats_, 0.0);
  Appended(true);
}

bool Column::AppendBool(bool value) {
  if (type_ != FieldType::Boolean) return false;
  Push(integers_, value ? 1 : 0);
  Appended(false);
  return true;
}

bool Column::AppendInteger(int64_t value) {
  switch (type_) {
    case FieldType::SmallInt:
      if (value < -32768 || value > 32767) return false;
      break;
    case FieldType::Integer:
      if (value < INT32_MIN || value > INT32_MAX) return false;
      break;
    // JSON may write a float without a fraction: 5 is stored as 5.0.
    case FieldType::Float: return AppendDouble(static_cast<double>(value));
    default: return false;
  }
  Push(integers_, static_cast<int32_t>(value));
  Appended(false);
  return true;
}

bool Column::AppendDouble(double value) {
  if (type_ != FieldType::Float) return false;
  Push(floats_, value);
  Appended(false);
  return true;
}

bool Column::AppendString(std::string_view value) {
  if (type_ == FieldType::DateTime) {
    auto date = ParseIsoDateTime(value);
    if (!date) return false;
    Push(floats_, *date);
  } else if (type_ == FieldType::String) {
    MakeRoom(chars_, value.size());
    chars_.append(value);
    Push(ends_, static_cast<uint32_t>(chars_.size()));
  } else {
    return false;
  }
  Appended(false);
  return true;
}

std::string_view Column::Text(std::size_t row) const {
  // After "ab", null, "c" the ends are 2, 2, 3: row 1 is empty and row 2 is the one byte from
  // offset 2.
  uint32_t begin = row ? ends_[row - 1] : 0;
  return std::string_view(chars_).substr(begin, ends_[row] - begin);
}

}  // namespace remote
