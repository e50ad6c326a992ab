/*
 * Lets a data set find its connection by a dotted component path when it opens, unless one is
 * already set.
 */
#include "hostcomponents/SClientDataSet.h"

#include "core/Exception.h"
#include "gui/Application.h"
#include "remote/Connection.h"

void SClientDataSet::ResolveRemoteServer() {
  if (RemoteServer() || remoteServerPath_.empty()) return;
  core::Component* at = &gui::GetApplication();
  size_t start = 0;
  while (at && start <= remoteServerPath_.size()) {
    size_t dot = remoteServerPath_.find(L'.', start);
    // For "A.B", the first pass finds A under the application, the second finds B under A.
    std::wstring part =
        remoteServerPath_.substr(start, dot == std::wstring::npos ? dot : dot - start);
    at = at->FindComponent(part);
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
  auto* connection = dynamic_cast<remote::Connection*>(at);
  // A failed lookup and a component of another type both give null here.
  if (!connection)
    throw core::EDatabaseError(L"No se encuentra la conexión remota '" + remoteServerPath_ + L"'");
  SetRemoteServer(connection);
}

void SClientDataSet::Open() {
  ResolveRemoteServer();
  remote::ClientDataSet::Open();
}
