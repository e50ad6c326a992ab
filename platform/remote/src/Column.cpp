#include "Column.h"

#include "IsoDateTime.h"

namespace remote {

namespace {

bool IsText(FieldType t) { return t == FieldType::String; }
bool IsInteger(FieldType t) {
  return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Boolean;
}

}  // namespace

void Column::Clear() {
  nulls_ = {};
  ends_ = {};
  chars_ = {};
  integers_ = {};
  floats_ = {};
}

void Column::Reserve(std::size_t rows) {
  nulls_.reserve(rows);
  if (IsText(type_)) ends_.reserve(rows);
  else if (IsInteger(type_)) integers_.reserve(rows);
  else floats_.reserve(rows);
}

void Column::AppendNull() {
  nulls_.push_back(true);
  if (IsText(type_)) ends_.push_back(static_cast<uint32_t>(chars_.size()));
  else if (IsInteger(type_)) integers_.push_back(0);
  else floats_.push_back(0);
}

bool Column::Append(const rapidjson::Value& v) {
  if (v.IsNull()) {
    AppendNull();
    return true;
  }
  switch (type_) {
    case FieldType::String:
      if (!v.IsString()) return false;
      chars_.append(v.GetString(), v.GetStringLength());
      ends_.push_back(static_cast<uint32_t>(chars_.size()));
      break;
    case FieldType::SmallInt:
      if (!v.IsInt() || v.GetInt() < -32768 || v.GetInt() > 32767) return false;
      integers_.push_back(v.GetInt());
      break;
    case FieldType::Integer:
      if (!v.IsInt()) return false;
      integers_.push_back(v.GetInt());
      break;
    case FieldType::Boolean:
      if (!v.IsBool()) return false;
      integers_.push_back(v.GetBool() ? 1 : 0);
      break;
    case FieldType::Float:
      if (!v.IsNumber()) return false;
      floats_.push_back(v.GetDouble());
      break;
    case FieldType::DateTime: {
      auto date = v.IsString() ? ParseIsoDateTime({v.GetString(), v.GetStringLength()}) : std::nullopt;
      if (!date) return false;
      floats_.push_back(*date);
      break;
    }
  }
  nulls_.push_back(false);
  return true;
}

std::string_view Column::Text(std::size_t row) const {
  uint32_t begin = row ? ends_[row - 1] : 0;
  return std::string_view(chars_).substr(begin, ends_[row] - begin);
}

}  // namespace remote
