/*
 * Fetches a provider's rows into column storage and serves them through a cursor. Open sends the
 * parameters as JSON and has the answer read by LoadAnswer, whose parser reports the field list,
 * gets the columns to fill from Targets and writes the values there. Declared fields stay when the
 * rows are cleared, while fields taken from the answer go with them. active_ is set only after a
 * complete load; until then Eof, RecordCount and TextAt answer as for an empty set, whereas First
 * and Next throw.
 */
#include "remote/ClientDataSet.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

#include "AnswerParser.h"
#include "Column.h"
#include "IsoDateTime.h"
#include "SameText.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "remote/Connection.h"

namespace remote {

namespace {

void WriteParamValue(rapidjson::Writer<rapidjson::StringBuffer>& w, const Param& p) {
  struct Visitor {
    rapidjson::Writer<rapidjson::StringBuffer>& w;
    FieldType type;
    void operator()(std::monostate) { w.Null(); }
    void operator()(int32_t v) { w.Int(v); }
    void operator()(bool v) { w.Bool(v); }
    void operator()(double v) {
      // A date is held as a double like a float, so the value alone cannot tell them apart; the
      // parameter's type decides between ISO text and a number.
      if (type == FieldType::DateTime) w.String(FormatIsoDateTime(v));
      else w.Double(v);
    }
    void operator()(const std::wstring& v) { w.String(core::ToUtf8(v)); }
  };
  std::visit(Visitor{w, p.DataType()}, p.GetValue());
}

}  // namespace

ClientDataSet::ClientDataSet(core::Component* owner) : core::DataSet(owner) {}

ClientDataSet::~ClientDataSet() = default;

std::wstring ClientDataSet::Label() const {
  return Name().empty() ? std::wstring(L"el conjunto de datos") : Name();
}

void ClientDataSet::CheckInactive(std::wstring_view what) const {
  if (active_)
    throw core::EDatabaseError(L"No se puede " + std::wstring(what) + L" con " + Label() +
                               L" abierto");
}

void ClientDataSet::CheckActive() const {
  if (!active_)
    throw core::EDatabaseError(L"Operación no permitida: " + Label() + L" está cerrado");
}

Field& ClientDataSet::AddField(std::wstring name, FieldType type, int size, bool required) {
  CheckInactive(L"declarar campos");
  if (FindField(name)) throw core::EDatabaseError(L"El campo '" + name + L"' ya está declarado");
  auto field = std::make_unique<Field>(this, std::move(name), type, size, required);
  // Taken before the move: afterwards the unique_ptr is empty, while the field itself stays at the
  // same address. fields_ keeps plain pointers and does not own the fields.
  Field& ref = *field;
  Adopt(std::move(field));
  fields_.push_back(&ref);
  return ref;
}

Param& ClientDataSet::AddParam(std::wstring name, FieldType type) {
  if (FindParam(name))
    throw core::EDatabaseError(L"El parámetro '" + name + L"' ya está declarado");
  params_.push_back(std::make_unique<Param>(std::move(name), type));
  return *params_.back();
}

Field* ClientDataSet::FindField(std::wstring_view name) const {
  for (Field* f : fields_)
    if (SameText(f->FieldName(), name)) return f;
  return nullptr;
}

Field& ClientDataSet::FieldByName(std::wstring_view name) const {
  if (Field* f = FindField(name)) return *f;
  throw core::EDatabaseError(L"No se encontró el campo '" + std::wstring(name) + L"' en " +
                             Label());
}

Param* ClientDataSet::FindParam(std::wstring_view name) const {
  for (const auto& p : params_)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

Param& ClientDataSet::ParamByName(std::wstring_view name) const {
  if (Param* p = FindParam(name)) return *p;
  throw core::EDatabaseError(L"No se encontró el parámetro '" + std::wstring(name) + L"' en " +
                             Label());
}

void ClientDataSet::Open() {
  if (active_) return;
  if (providerName_.empty())
    throw core::EDatabaseError(L"Falta el nombre del proveedor de " + Label());
  if (!RemoteServer()) throw core::EDatabaseError(L"Falta la conexión remota de " + Label());
  // If the call or the loading throws, the lines below do not run and the dataset stays closed.
  // The notification comes last, when cursor and row count already fit the new rows.
  RemoteServer()->CallProvider(providerName_, RequestBody(),
                               [this](BodyReader& body) { LoadAnswer(body); });
  active_ = true;
  cursor_ = 0;
  eof_ = rowCount_ == 0;
  NotifyDataChanged();
}

void ClientDataSet::Close() {
  if (!active_) return;
  // Cleared before the rows go, so that a query made from the notification finds a closed dataset.
  active_ = false;
  ClearRows();
  NotifyDataChanged();
}

// Builds one object with a "params" array, in the order of declaration; a parameter becomes
// {"name":…,"type":…,"value":…}, with null as the value when it has none. Without parameters the
// array is empty.
std::string ClientDataSet::RequestBody() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("params");
  w.StartArray();
  for (const auto& p : params_) {
    w.StartObject();
    w.Key("name");
    w.String(core::ToUtf8(p->Name()));
    w.Key("type");
    std::string_view type = WireName(p->DataType());
    // A string_view need not end in a zero, so the length is passed along.
    w.String(type.data(), static_cast<rapidjson::SizeType>(type.size()));
    w.Key("value");
    WriteParamValue(w, *p);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

std::wstring ClientDataSet::InAnswer() const {
  return L" en la respuesta del proveedor " + providerName_;
}

// Reads the provider's answer as it arrives: its fields are checked against
// the declared ones once the field list is complete, and each row's values
// go straight into the fields' columns. On any failure nothing stays loaded.
void ClientDataSet::LoadAnswer(BodyReader& body) {
  try {
    // The callback runs in the middle of Parse, before any value can be stored. It returns
    // pointers into the fields' columns, so the fields must stay alive until Parse is done.
    AnswerParser parser(providerName_, [this](const std::vector<AnswerField>& answer) {
      if (fields_.empty()) TakeAnswerFields(answer);
      return Targets(answer);
    });
    rowCount_ = parser.Parse(body);
  } catch (...) {
    // Columns may already hold some rows, of possibly unequal number; clearing them all also
    // resets the cursor and frees fields taken from this answer.
    ClearRows();
    throw;
  }
}

// Without declared fields the dataset has the answer's fields while it is open.
void ClientDataSet::TakeAnswerFields(const std::vector<AnswerField>& answer) {
  // Set before the loop: if an unknown type throws halfway, ClearRows then still frees the fields
  // made so far.
  answerFields_ = true;
  for (const AnswerField& a : answer) {
    auto type = FieldTypeFromWire(a.type);
    if (!type)
      throw core::EDatabaseError(L"El campo '" + a.name + L"' tiene un tipo desconocido" +
                                 InAnswer());
    auto field = std::make_unique<Field>(this, a.name, *type, a.size, a.required);
    fields_.push_back(field.get());
    Adopt(std::move(field));
  }
}

// For each column of the answer, the declared field it fills (if any); every
// declared field must be in the answer with its declared type.
std::vector<ColumnTarget> ClientDataSet::Targets(const std::vector<AnswerField>& answer) const {
  // Answer columns that no field claims keep their default target. With id, name, age arriving and
  // name, id declared, entries 0 and 1 point to the columns of id and name, and entry 2 stays
  // empty.
  std::vector<ColumnTarget> targets(answer.size());
  for (Field* f : fields_) {
    std::size_t j = 0;
    while (j < answer.size() && !SameText(answer[j].name, f->FieldName())) ++j;
    if (j == answer.size())
      throw core::EDatabaseError(L"Falta el campo '" + f->FieldName() + L"'" + InAnswer());
    if (answer[j].type != WireName(f->DataType()))
      throw core::EDatabaseError(L"El campo '" + f->FieldName() + L"' se declaró de tipo " +
                                 DisplayName(f->DataType()) + L" y llega de tipo " +
                                 core::FromUtf8(answer[j].type) + InAnswer());
    targets[j] = {&f->Values(), f->FieldName(), f->DataType()};
  }
  return targets;
}

void ClientDataSet::ClearRows() {
  for (Field* f : fields_) f->Values().Clear();
  rowCount_ = 0;
  cursor_ = 0;
  eof_ = true;
  // Last, because it empties fields_, which the loop above still needs.
  if (answerFields_) FreeAnswerFields();
}

void ClientDataSet::FreeAnswerFields() {
  std::vector<Field*> made;
  // fields_ is emptied before the first field is freed, so a lookup made meanwhile cannot reach a
  // freed one.
  made.swap(fields_);
  answerFields_ = false;
  for (Field* f : made) Free(*f);
}

void ClientDataSet::First() {
  CheckActive();
  cursor_ = 0;
  eof_ = rowCount_ == 0;
  NotifyDataChanged();
}

void ClientDataSet::Next() {
  CheckActive();
  // The cursor stops on the last row and only eof_ tells that the end was passed: with 3 rows it
  // goes 0, 1, 2, and the third call leaves it at 2 and sets eof_. Adding 1 on the left avoids
  // computing rowCount_ - 1 for an empty set.
  if (cursor_ + 1 < rowCount_) ++cursor_;
  else eof_ = true;
  NotifyDataChanged();
}

bool ClientDataSet::Eof() const { return !active_ || eof_; }

int ClientDataSet::RecordCount() const { return active_ ? static_cast<int>(rowCount_) : 0; }

int ClientDataSet::FieldIndex(std::wstring_view fieldName) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (SameText(fields_[i]->FieldName(), fieldName)) return static_cast<int>(i);
  return -1;
}

std::wstring ClientDataSet::TextAt(int row, int field) const {
  // A closed dataset, a negative index or an unknown field gives an empty text; a row number past
  // the end is passed on to the field.
  if (!active_ || row < 0 || field < 0 || static_cast<size_t>(field) >= fields_.size()) return {};
  return fields_[field]->TextAt(static_cast<size_t>(row));
}

void ClientDataSet::SetRemoteServer(Connection* connection) { remoteServer_.Set(connection); }

}  // namespace remote
