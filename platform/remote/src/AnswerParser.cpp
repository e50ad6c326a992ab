/*
 * Reads the answer as a stream: BodyStream feeds the body to rapidjson in buffers, and rapidjson
 * calls the parser's event methods token by token. at_ holds the place in the expected shape, and
 * OnScalar and OnContainer decide by it what an event means. Objects and arrays nobody asked for
 * are passed over by counting their depth in skip_. An event that returns false stops rapidjson,
 * and its reason waits in error_ or raised_ until Parse throws it. The state is never reset, so
 * one parser reads one answer.
 */
#include "AnswerParser.h"

#include <rapidjson/reader.h>

#include "Column.h"
#include "core/Exception.h"
#include "core/Text.h"

namespace remote {

namespace {

// rapidjson's input stream over a body reader, a buffer at a time.
class BodyStream {
public:
  using Ch = char;
  explicit BodyStream(BodyReader& reader) : reader_(reader) { Fill(); }
  // rapidjson takes '\0' as the end of its input.
  Ch Peek() const { return at_ < end_ ? *at_ : '\0'; }
  Ch Take() {
    if (at_ == end_) return '\0';
    Ch c = *at_++;
    // Refilled as soon as the last byte is taken, so Peek can stay const and at_ equals end_ only
    // when a read brought nothing more.
    if (at_ == end_) Fill();
    return c;
  }
  // Bytes taken so far: with 70000 read and 10 still in the buffer, 69990.
  std::size_t Tell() const { return read_ - static_cast<std::size_t>(end_ - at_); }
  // The body has ended and all of it was taken.
  bool AtEnd() const { return at_ == end_; }
  // Writing is for in-place parsing only, which this stream does not offer.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

private:
  void Fill() {
    std::size_t n = reader_.Read(buffer_.data(), buffer_.size());
    read_ += n;
    at_ = buffer_.data();
    end_ = at_ + n;
  }
  BodyReader& reader_;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  std::size_t read_ = 0;
};

}  // namespace

AnswerParser::AnswerParser(std::wstring provider, Targets targets)
    : provider_(std::move(provider)), targets_(std::move(targets)) {}

std::wstring AnswerParser::InAnswer() const {
  return L" en la respuesta del proveedor " + provider_;
}

std::wstring AnswerParser::RowText() const { return L"La fila " + std::to_wstring(rows_); }

bool AnswerParser::Fail(const std::wstring& text) {
  // The first reason wins; the false result is what stops rapidjson.
  if (error_.empty()) error_ = text;
  return false;
}

std::size_t AnswerParser::Parse(BodyReader& body) {
  BodyStream stream(body);
  rapidjson::Reader reader;
  rapidjson::ParseResult ok = reader.Parse(stream, *this);
  // A stop asked for by an event also makes ok false, so its own reason must be raised before the
  // JSON itself is judged.
  if (raised_) std::rethrow_exception(raised_);
  if (!error_.empty()) throw core::EDatabaseError(error_ + InAnswer());
  // JSON that breaks off where the body ends was cut short on its way.
  if (!ok && !body.EndCertain() && stream.AtEnd() && ok.Offset() == stream.Tell())
    throw EBodyCutShort(L"La respuesta del proveedor " + provider_ + L" llegó incompleta");
  if (!ok || at_ != At::End)
    throw core::EDatabaseError(L"La respuesta del proveedor " + provider_ + L" no es JSON válido");
  if (!fieldsDone_) throw core::EDatabaseError(L"Falta la lista de campos" + InAnswer());
  if (!rowsDone_) throw core::EDatabaseError(L"Faltan las filas" + InAnswer());
  return rows_;
}

bool AnswerParser::Null() { return OnScalar({Scalar::Null}); }
bool AnswerParser::Bool(bool value) { return OnScalar({Scalar::Bool, value}); }
bool AnswerParser::Integer(int64_t value) { return OnScalar({Scalar::Integer, false, value}); }
bool AnswerParser::Double(double value) { return OnScalar({Scalar::Double, false, 0, value}); }

// Beyond 64-bit signed: no field type takes it as a whole number.
bool AnswerParser::Uint64(uint64_t value) {
  // rapidjson also reports positive numbers too big for 32 bits here, so 5000000000 goes on as a
  // whole number.
  if (value <= static_cast<uint64_t>(INT64_MAX)) return Integer(static_cast<int64_t>(value));
  return OnScalar({Scalar::Double, false, 0, static_cast<double>(value)});
}

bool AnswerParser::String(const char* text, unsigned length, bool) {
  // The text is a view of rapidjson's buffer, good only during this event; whatever is kept must
  // be copied.
  return OnScalar({Scalar::String, false, 0, 0, {text, length}});
}

bool AnswerParser::Key(const char* text, unsigned length, bool) {
  if (skip_) return true;
  key_.assign(text, length);
  if (at_ == At::Top) at_ = At::TopValue;
  else if (at_ == At::Field) at_ = At::FieldValue;
  return true;
}

bool AnswerParser::OnScalar(const Scalar& value) {
  if (skip_) return true;
  switch (at_) {
    case At::TopValue:
      at_ = At::Top;
      if (key_ == "fields") return Fail(L"Falta la lista de campos");
      if (key_ == "rows") return Fail(L"Faltan las filas");
      return true;
    case At::FieldValue: return FieldMember(value);
    case At::Fields: return Fail(L"Un campo sin nombre o sin tipo");
    // The row is counted before failing so that the error names it: a bad first row is "La fila
    // 1".
    case At::Rows: return ++rows_, Fail(RowText() + L" no trae un valor por campo");
    case At::Row: return Cell(value);
    default: return false;  // not the answer's shape at all
  }
}

bool AnswerParser::FieldMember(const Scalar& value) {
  // Unknown members and values of the wrong kind are ignored. A "name" that is not text thus
  // leaves hasName_ false, and EndObject refuses the field.
  at_ = At::Field;
  if (key_ == "name" && value.kind == Scalar::String) {
    field_.name = core::FromUtf8(value.text);
    hasName_ = true;
  } else if (key_ == "type" && value.kind == Scalar::String) {
    field_.type = std::string(value.text);
    hasType_ = true;
  } else if (key_ == "size" && value.kind == Scalar::Integer && value.integer >= INT32_MIN &&
             value.integer <= INT32_MAX) {
    field_.size = static_cast<int>(value.integer);
  } else if (key_ == "required" && value.kind == Scalar::Bool) {
    field_.required = value.flag;
  }
  return true;
}

bool AnswerParser::Cell(const Scalar& value) {
  // Counted even when the value is dropped, since EndArray compares the count with the number of
  // fields. Values past the last column pass here and fail there.
  std::size_t at = cell_++;
  if (at >= columns_.size() || !columns_[at].column) return true;
  Column& c = *columns_[at].column;
  bool fits = false;
  switch (value.kind) {
    case Scalar::Null:
      c.AppendNull();
      fits = true;
      break;
    case Scalar::Bool: fits = c.AppendBool(value.flag); break;
    case Scalar::Integer: fits = c.AppendInteger(value.integer); break;
    case Scalar::Double: fits = c.AppendDouble(value.real); break;
    case Scalar::String: fits = c.AppendString(value.text); break;
  }
  if (fits) return true;
  return Fail(L"Valor no válido para el campo '" + columns_[at].fieldName + L"' (" +
              DisplayName(columns_[at].type) + L") en la fila " + std::to_wstring(rows_));
}

bool AnswerParser::StartObject() { return OnContainer(false); }
bool AnswerParser::StartArray() { return OnContainer(true); }

bool AnswerParser::OnContainer(bool array) {
  // While skipping, each opening adds one and each closing takes one away: {"a":[1]} under an
  // unknown key goes 1, 2, 1, 0.
  if (skip_) return ++skip_, true;
  switch (at_) {
    case At::Start:
      if (array) return false;
      at_ = At::Top;
      return true;
    case At::TopValue:
      at_ = At::Top;
      if (key_ == "fields") {
        if (!array) return Fail(L"Falta la lista de campos");
        at_ = At::Fields;
        return true;
      }
      if (key_ == "rows") {
        if (!array) return Fail(L"Faltan las filas");
        return BeginRows();
      }
      // The container just opened is the first level. at_ is already back at Top, so parsing
      // resumes there once it closes.
      skip_ = 1;
      return true;
    case At::Fields:
      if (array) return Fail(L"Un campo sin nombre o sin tipo");
      field_ = {};
      hasName_ = hasType_ = false;
      at_ = At::Field;
      return true;
    case At::FieldValue:
      at_ = At::Field;
      skip_ = 1;
      return true;
    case At::Rows:
      ++rows_;
      if (!array) return Fail(RowText() + L" no trae un valor por campo");
      cell_ = 0;
      at_ = At::Row;
      return true;
    case At::Row: {
      std::size_t at = cell_;
      // A declared field takes no object or array; in a column without a target it is skipped and
      // counts as one cell.
      if (at < columns_.size() && columns_[at].column)
        return Fail(L"Valor no válido para el campo '" + columns_[at].fieldName + L"' (" +
                    DisplayName(columns_[at].type) + L") en la fila " + std::to_wstring(rows_));
      ++cell_;
      skip_ = 1;
      return true;
    }
    default: return false;
  }
}

// The field list is complete: the dataset says where each column goes.
bool AnswerParser::BeginRows() {
  // Without the finished list there is no way to tell which column a value belongs to.
  if (!fieldsDone_) return Fail(L"Falta la lista de campos antes de las filas");
  try {
    columns_ = targets_(fields_);
  } catch (...) {
    // Kept here and rethrown by Parse once rapidjson has returned, so the caller gets the original
    // exception.
    raised_ = std::current_exception();
    return false;
  }
  at_ = At::Rows;
  return true;
}

bool AnswerParser::EndObject(unsigned) {
  if (skip_) return --skip_, true;
  switch (at_) {
    case At::Top: at_ = At::End; return true;
    case At::Field:
      if (!hasName_ || !hasType_) return Fail(L"Un campo sin nombre o sin tipo");
      // field_ is left moved from; StartObject resets it before the next field.
      fields_.push_back(std::move(field_));
      at_ = At::Fields;
      return true;
    default: return false;
  }
}

bool AnswerParser::EndArray(unsigned) {
  if (skip_) return --skip_, true;
  switch (at_) {
    case At::Fields:
      fieldsDone_ = true;
      at_ = At::Top;
      return true;
    case At::Rows:
      rowsDone_ = true;
      at_ = At::Top;
      return true;
    case At::Row:
      // Catches short and long rows alike: with 3 fields, a row of 2 or 4 values fails. Its values
      // are already in the columns by then.
      if (cell_ != fields_.size()) return Fail(RowText() + L" no trae un valor por campo");
      at_ = At::Rows;
      return true;
    default: return false;
  }
}

}  // namespace remote
