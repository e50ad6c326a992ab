#include "remote/Param.h"

#include <cmath>
#include <utility>

#include "NumberText.h"
#include "SameText.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Text.h"

namespace remote {

Param::Param(std::wstring name, FieldType type) : name_(std::move(name)), type_(type) {}

void Param::SetAsSmallInt(int16_t value) { SetNumber(value); }
void Param::SetAsInteger(int32_t value) { SetNumber(value); }
void Param::SetAsFloat(double value) { SetNumber(value); }

// A number kept in the declared type's form.
void Param::SetNumber(double value) {
  switch (type_) {
    case FieldType::String: value_ = core::FloatToStr(value); return;
    case FieldType::SmallInt:
      if (value != std::trunc(value) || value < -32768 || value > 32767)
        throw core::EConvertError(L"'" + core::FloatToStr(value) +
                                  L"' no es un entero pequeño válido");
      value_ = static_cast<int32_t>(value);
      return;
    case FieldType::Integer:
      if (value != std::trunc(value) || value < -2147483648.0 || value > 2147483647.0)
        throw core::EConvertError(L"'" + core::FloatToStr(value) +
                                  L"' no es un valor entero válido");
      value_ = static_cast<int32_t>(value);
      return;
    case FieldType::Boolean: value_ = value != 0; return;
    case FieldType::Float:
    case FieldType::DateTime: value_ = value; return;
  }
}

void Param::SetAsBoolean(bool value) {
  if (type_ == FieldType::Boolean) value_ = value;
  else if (type_ == FieldType::String) value_ = std::wstring(value ? L"True" : L"False");
  else SetNumber(value ? 1 : 0);
}

void Param::SetAsString(std::wstring value) {
  switch (type_) {
    case FieldType::String: value_ = std::move(value); return;
    case FieldType::SmallInt:
    case FieldType::Integer: SetNumber(core::StrToInt(value)); return;
    case FieldType::Float: value_ = StrToFloat(value); return;
    case FieldType::DateTime: value_ = core::StrToDate(core::Trim(value)); return;
    case FieldType::Boolean: {
      std::wstring t = core::Trim(value);
      if (SameText(t, L"True")) value_ = true;
      else if (SameText(t, L"False")) value_ = false;
      else throw core::EConvertError(L"'" + value + L"' no es un valor booleano válido");
      return;
    }
  }
}

}  // namespace remote
