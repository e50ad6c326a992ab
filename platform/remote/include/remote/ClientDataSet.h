#pragma once
// A client dataset over a remote connection: declared fields and params, one
// request to its provider at each open, the answer's fields checked against
// the declared ones, and a cursor over the rows. The answer is read as it
// arrives and its rows kept column by column in compact form, so a large
// answer is never held whole and a grid can read any cell of it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataSet.h"
#include "remote/Export.h"
#include "remote/Field.h"
#include "remote/FieldType.h"
#include "remote/Param.h"

namespace remote {

class BodyReader;
class Connection;
struct AnswerField;
struct ColumnTarget;

class REMOTE_API ClientDataSet : public core::DataSet {
public:
  explicit ClientDataSet(core::Component* owner);
  ~ClientDataSet() override;

  void SetProviderName(std::wstring name) { providerName_ = std::move(name); }
  const std::wstring& ProviderName() const { return providerName_; }
  // Not owned: null once the connection is freed.
  void SetRemoteServer(Connection* connection);
  Connection* RemoteServer() const { return remoteServer_.Get(); }
  // Kept with the dataset; the provider decides its query itself.
  void SetCommandText(std::wstring text) { commandText_ = std::move(text); }
  const std::wstring& CommandText() const { return commandText_; }

  // Declared fields, in order; the dataset owns them. Only while closed.
  // A dataset without declared fields takes the answer's fields while open.
  Field& AddField(std::wstring name, FieldType type, int size = 0, bool required = false);
  Param& AddParam(std::wstring name, FieldType type);
  const std::vector<Field*>& Fields() const { return fields_; }
  const std::vector<std::unique_ptr<Param>>& Params() const { return params_; }
  // Names compare without regard to letter case; an unknown name raises
  // EDatabaseError naming it.
  Field& FieldByName(std::wstring_view name) const;
  Field* FindField(std::wstring_view name) const;
  Param& ParamByName(std::wstring_view name) const;
  Param* FindParam(std::wstring_view name) const;

  // One request to the provider with the params. The answer must bring every
  // declared field with its declared type; otherwise EDatabaseError naming the
  // field. Any failure leaves the dataset closed. Opening an open dataset does
  // nothing.
  void Open();
  void Close();
  bool Active() const override { return active_; }

  void First();
  void Next();
  bool Eof() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecordCount() const override;
  // The current row (0-based); rows stay in the server's order.
  int RecNo() const { return static_cast<int>(cursor_); }

  int FieldIndex(std::wstring_view fieldName) const override;
  std::wstring TextAt(int row, int field) const override;

private:
  friend class Field;
  void CheckInactive(std::wstring_view what) const;
  void CheckActive() const;
  std::wstring Label() const;
  std::string RequestBody() const;
  void LoadAnswer(BodyReader& body);
  void TakeAnswerFields(const std::vector<AnswerField>& answer);
  std::vector<ColumnTarget> Targets(const std::vector<AnswerField>& answer) const;
  std::wstring InAnswer() const;
  void ClearRows();
  void FreeAnswerFields();

  std::wstring providerName_;
  std::wstring commandText_;
  core::ComponentLink<Connection> remoteServer_{*this};
  std::vector<Field*> fields_;  // owned as components
  bool answerFields_ = false;   // made from the answer because none were declared
  std::vector<std::unique_ptr<Param>> params_;
  bool active_ = false;
  std::size_t rowCount_ = 0;
  std::size_t cursor_ = 0;
  bool eof_ = true;
};

}  // namespace remote
