/*
 * Reads one column's value at the data set's current row and converts it to text, float, integer
 * or boolean. CurrentRow finds the row and refuses a closed data set; the typed readers go through
 * it and then choose a conversion by the field's type. A null value and an open data set without
 * rows read alike, as an empty string, 0 or false. A type with no conversion to the one asked for
 * raises EDatabaseError.
 */
#include "remote/Field.h"

#include <cmath>
#include <limits>

#include "Column.h"
#include "NumberText.h"
#include "SameText.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/FormatSettings.h"
#include "core/Text.h"
#include "remote/ClientDataSet.h"

namespace remote {

namespace {

// Returned by CurrentRow when the open data set has no rows.
constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

// The time is added only when the value has a fraction: 45356.0 gives the date alone, 45356.5 the
// date and 12:00:00.
std::wstring DateTimeText(core::DateTime value) {
  std::wstring text = core::DateToStr(value);
  if (value != std::trunc(value)) text += L" " + core::FormatDateTime(L"hh:nn:ss", value);
  return text;
}

}  // namespace

// dataSet must not be null, since it is dereferenced to bind the reference dataSet_.
Field::Field(ClientDataSet* dataSet, std::wstring fieldName, FieldType type, int size,
             bool required)
    : core::Component(dataSet),
      dataSet_(*dataSet),
      fieldName_(std::move(fieldName)),
      type_(type),
      size_(size),
      required_(required),
      values_(std::make_unique<Column>(type)) {}

// Defined here, where Column is a complete type, as the deleter of values_ needs.
Field::~Field() = default;

std::size_t Field::CurrentRow() const {
  if (!dataSet_.Active())
    throw core::EDatabaseError(L"No se puede leer el campo '" + fieldName_ +
                               L"': el conjunto de datos está cerrado");
  return dataSet_.rowCount_ ? dataSet_.cursor_ : kNoRow;
}

bool Field::IsNull() const {
  std::size_t row = CurrentRow();
  return row == kNoRow || values_->IsNull(row);
}

std::wstring Field::AsString() const {
  std::size_t row = CurrentRow();
  return row == kNoRow ? std::wstring() : TextAt(row);
}

std::wstring Field::TextAt(std::size_t row) const {
  // The row comes from the caller, so it is checked here: one past the column's end reads as empty
  // text, like a null.
  if (row >= values_->Size() || values_->IsNull(row)) return {};
  switch (type_) {
    case FieldType::String: return core::FromUtf8(values_->Text(row));
    case FieldType::SmallInt:
    case FieldType::Integer: return std::to_wstring(values_->Integer(row));
    case FieldType::Boolean: return values_->Integer(row) ? L"True" : L"False";
    case FieldType::Float: return core::FloatToStr(values_->Float(row));
    case FieldType::DateTime: return DateTimeText(values_->Float(row));
  }
  return {};
}

double Field::AsFloat() const {
  if (IsNull()) return 0;
  // IsNull has already ruled out kNoRow, so this row can index the column.
  std::size_t row = CurrentRow();
  switch (type_) {
    case FieldType::String: return StrToFloat(core::FromUtf8(values_->Text(row)));
    case FieldType::SmallInt:
    case FieldType::Integer: return values_->Integer(row);
    case FieldType::Float:
    case FieldType::DateTime: return values_->Float(row);
    case FieldType::Boolean: break;
  }
  throw core::EDatabaseError(L"El campo '" + fieldName_ + L"' no se puede leer como flotante");
}

int Field::AsInteger() const {
  if (IsNull()) return 0;
  std::size_t row = CurrentRow();
  switch (type_) {
    case FieldType::String: return core::StrToInt(core::FromUtf8(values_->Text(row)));
    case FieldType::SmallInt:
    case FieldType::Integer: return values_->Integer(row);
    case FieldType::Float: {
      // Halves round away from zero, so 2.5 gives 3. The range is tested before the cast, which is
      // undefined for values an int cannot hold; a NaN fails both comparisons and raises as well.
      double v = std::round(values_->Float(row));
      if (v >= -2147483648.0 && v <= 2147483647.0) return static_cast<int>(v);
      throw core::EConvertError(L"'" + TextAt(row) + L"' no es un valor entero válido");
    }
    case FieldType::Boolean:
    case FieldType::DateTime: break;
  }
  throw core::EDatabaseError(L"El campo '" + fieldName_ + L"' no se puede leer como entero");
}

bool Field::AsBoolean() const {
  if (IsNull()) return false;
  std::size_t row = CurrentRow();
  switch (type_) {
    case FieldType::Boolean:
    case FieldType::SmallInt:
    case FieldType::Integer: return values_->Integer(row) != 0;
    case FieldType::String: {
      std::wstring text = core::Trim(core::FromUtf8(values_->Text(row)));
      if (SameText(text, L"True")) return true;
      if (SameText(text, L"False")) return false;
      throw core::EConvertError(L"'" + text + L"' no es un valor booleano válido");
    }
    case FieldType::Float:
    case FieldType::DateTime: break;
  }
  throw core::EDatabaseError(L"El campo '" + fieldName_ + L"' no se puede leer como booleano");
}

}  // namespace remote
