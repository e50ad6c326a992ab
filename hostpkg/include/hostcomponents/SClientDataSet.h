#pragma once
// The suite's client dataset: the remote client dataset with the host's own
// stored settings. Its remote server may be named by a path of component
// names ("FrmGnGpiob.DCOMCnction") when the connection lives in a form that is
// created after the dataset; the name is resolved at the first open.
#include <string>
#include <vector>

#include "hostcomponents/Export.h"
#include "remote/ClientDataSet.h"

class HOSTCOMPONENTS_API SClientDataSet : public remote::ClientDataSet {
public:
  explicit SClientDataSet(core::Component* owner) : remote::ClientDataSet(owner) {}

  int Company = 0;
  bool SAuditFields = false;
  std::vector<std::wstring> SQL;

  void SetRemoteServerPath(std::wstring path) { remoteServerPath_ = std::move(path); }
  const std::wstring& RemoteServerPath() const { return remoteServerPath_; }
  // Finds the connection named by the path among the application's forms.
  void ResolveRemoteServer();
  void Open();

private:
  std::wstring remoteServerPath_;
};
