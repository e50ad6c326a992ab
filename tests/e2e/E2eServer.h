#pragma once
// The application server that the test fixture started on loopback for the
// end-to-end tests, as the Windows side sees it: its address, the e2e
// user's password, the rows its database holds, and its request log.
#include <string>
#include <vector>

namespace e2e {

class Server {
public:
  static Server& Get();

  bool Available() const { return !port_.empty(); }
  const std::wstring& Why() const { return why_; }
  std::wstring Address() const { return L"127.0.0.1:" + port_; }
  const std::wstring& Password() const { return password_; }
  // An address on loopback where nothing listens.
  std::wstring DeadAddress() const;
  // The rows the fixture read from the database, as the grid shows them.
  std::vector<std::vector<std::wstring>> ExpectedRows(const std::wstring& file) const;
  // Requests of one route ("Generic:CleanFilesOnTargetPath") for one
  // company that the server has logged so far; tests of other companies
  // may run meanwhile.
  size_t RouteRequests(const std::wstring& route, int company) const;
  size_t ProviderRequests(int company) const;
  // A file in the fixture's folder, as a Windows path.
  std::wstring Artifact(const std::wstring& name) const;
  // The fixture's folder as a Windows path.
  const std::wstring& Folder() const { return dir_; }
  // Fills the sign-on globals for the e2e user and that company.
  void SignOn(const std::wstring& company) const;

private:
  Server();
  std::wstring ReadText(const std::wstring& name) const;

  std::wstring dir_, port_, password_, why_;
};

// A Unix path as Wine's Windows programs see it.
std::wstring WinePath(const std::string& unixPath);

}  // namespace e2e
