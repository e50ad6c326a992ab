#pragma once
// An input parameter of a client dataset; its value travels to the provider
// with every open, converted to the declared type when it is set.
#include <cstdint>
#include <string>
#include <variant>

#include "remote/Export.h"
#include "remote/FieldType.h"

namespace remote {

class REMOTE_API Param {
public:
  // Null, an integer (small or 32-bit), a float or date, a boolean or a text.
  using Value = std::variant<std::monostate, int32_t, double, bool, std::wstring>;

  Param(std::wstring name, FieldType type);

  const std::wstring& Name() const { return name_; }
  FieldType DataType() const { return type_; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  const Value& GetValue() const { return value_; }

  void Clear() { value_ = std::monostate{}; }
  void SetAsSmallInt(int16_t value);
  void SetAsInteger(int32_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  // Text converted to the declared type (decimal integers, floats with the
  // user's decimal separator, "True"/"False", dates in the short date format);
  // EConvertError when it does not convert.
  void SetAsString(std::wstring value);
  void SetValue(std::wstring value) { SetAsString(std::move(value)); }

private:
  void SetNumber(double value);

  std::wstring name_;
  FieldType type_;
  Value value_;
};

}  // namespace remote
