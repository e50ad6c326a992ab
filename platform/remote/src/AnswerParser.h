#pragma once
// Reads a provider's answer {"fields": [...], "rows": [[...], ...]} as it
// arrives, without holding it whole: once the field list is complete and the
// rows begin, it asks where each of the answer's columns goes, and then
// appends every value of every row to its column. The field list must come
// before the rows (the server writes it first).
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "remote/BodyReader.h"
#include "remote/FieldType.h"

namespace remote {

class Column;

struct AnswerField {
  std::wstring name;
  std::string type;  // as the answer names it
  int size = 0;
  bool required = false;
};

// Where one column of the answer goes: nowhere, or a declared field's values.
struct ColumnTarget {
  Column* column = nullptr;
  std::wstring fieldName;
  FieldType type = FieldType::String;
};

class AnswerParser {
public:
  using Targets = std::function<std::vector<ColumnTarget>(const std::vector<AnswerField>&)>;
  // provider names the provider in the errors, raised as EDatabaseError.
  AnswerParser(std::wstring provider, Targets targets);
  // The number of rows read.
  std::size_t Parse(BodyReader& body);

  // rapidjson's reader events.
  bool Null();
  bool Bool(bool value);
  bool Int(int value) { return Integer(value); }
  bool Uint(unsigned value) { return Integer(value); }
  bool Int64(int64_t value) { return Integer(value); }
  bool Uint64(uint64_t value);
  bool Double(double value);
  bool RawNumber(const char*, unsigned, bool) { return false; }
  bool String(const char* text, unsigned length, bool copy);
  bool StartObject();
  bool Key(const char* text, unsigned length, bool copy);
  bool EndObject(unsigned members);
  bool StartArray();
  bool EndArray(unsigned elements);

private:
  enum class At { Start, Top, TopValue, Fields, Field, FieldValue, Rows, Row, End };
  // A scalar value where the parser is: any of the events above but containers.
  struct Scalar {
    enum Kind { Null, Bool, Integer, Double, String } kind;
    bool flag = false;
    int64_t integer = 0;
    double real = 0;
    std::string_view text;
  };
  bool Integer(int64_t value);
  bool OnScalar(const Scalar& value);
  bool OnContainer(bool array);
  bool FieldMember(const Scalar& value);
  bool Cell(const Scalar& value);
  bool BeginRows();
  bool Fail(const std::wstring& text);
  std::wstring InAnswer() const;
  std::wstring RowText() const;

  std::wstring provider_;
  Targets targets_;
  At at_ = At::Start;
  int skip_ = 0;  // depth of a value being skipped
  std::string key_;
  std::vector<AnswerField> fields_;
  AnswerField field_;
  bool hasName_ = false, hasType_ = false;
  bool fieldsDone_ = false, rowsDone_ = false;
  std::vector<ColumnTarget> columns_;
  std::size_t rows_ = 0, cell_ = 0;
  std::wstring error_;
  std::exception_ptr raised_;
};

}  // namespace remote
