/*
 * Holds one value under a declared type: the setters convert what they are given to type_. The
 * numeric setters meet in SetNumber, and SetAsBoolean and SetAsString go through it for some
 * types. A failed conversion raises before value_ is assigned, so the earlier value stays.
 */
#include "remote/Param.h"

#include <cmath>
#include <utility>

#include "NumberText.h"
#include "SameText.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Text.h"

namespace remote {

namespace {

// A whole number from `low` to `high`, or an error saying which kind of
// number the value is not.
int32_t WholeNumber(double value, double low, double high, const wchar_t* kind) {
  // NaN fails the first test because it is unequal to itself, and infinities fail the bounds, so
  // the cast below is always in range.
  if (value != std::trunc(value) || value < low || value > high)
    throw core::EConvertError(L"'" + core::FloatToStr(value) + L"' no es " + kind);
  return static_cast<int32_t>(value);
}

}  // namespace

Param::Param(std::wstring name, FieldType type) : name_(std::move(name)), type_(type) {}

void Param::SetAsSmallInt(int16_t value) { SetNumber(value); }
void Param::SetAsInteger(int32_t value) { SetNumber(value); }
void Param::SetAsFloat(double value) { SetNumber(value); }

// A number kept in the declared type's form.
void Param::SetNumber(double value) {
  switch (type_) {
    case FieldType::String: value_ = core::FloatToStr(value); return;
    case FieldType::SmallInt:
      value_ = WholeNumber(value, -32768, 32767, L"un entero pequeño válido");
      return;
    case FieldType::Integer:
      value_ = WholeNumber(value, -2147483648.0, 2147483647.0, L"un valor entero válido");
      return;
    case FieldType::Boolean: value_ = value != 0; return;
    case FieldType::Float:
    case FieldType::DateTime: value_ = value; return;
  }
}

void Param::SetAsBoolean(bool value) {
  // A string gets True or False here, since SetNumber would store the text of 1 or 0.
  if (type_ == FieldType::Boolean) value_ = value;
  else if (type_ == FieldType::String) value_ = std::wstring(value ? L"True" : L"False");
  else SetNumber(value ? 1 : 0);
}

void Param::SetAsString(std::wstring value) {
  switch (type_) {
    case FieldType::String: value_ = std::move(value); return;
    case FieldType::SmallInt:
    // Going through SetNumber applies the range check of the declared type: 40000 is refused for a
    // SmallInt but kept for an Integer.
    case FieldType::Integer: SetNumber(core::StrToInt(value)); return;
    case FieldType::Float: value_ = StrToFloat(value); return;
    case FieldType::DateTime: value_ = core::StrToDate(core::Trim(value)); return;
    case FieldType::Boolean: {
      // Blanks are ignored for the comparison, but the error quotes the text as given.
      std::wstring t = core::Trim(value);
      if (SameText(t, L"True")) value_ = true;
      else if (SameText(t, L"False")) value_ = false;
      else throw core::EConvertError(L"'" + value + L"' no es un valor booleano válido");
      return;
    }
  }
}

}  // namespace remote
