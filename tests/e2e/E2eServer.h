#pragma once
// The application server that the test fixture started on loopback for the
// end-to-end tests, as the Windows side sees it: its protocol and address,
// the e2e user's password, the rows its database holds, and its request log.
// The same tests run against a fixture over HTTP and one over HTTPS.
#include <string>
#include <vector>

namespace e2e {

class Server {
public:
  static Server& Get();

  bool Available() const { return why_.empty(); }
  const std::wstring& Why() const { return why_; }
  // "HTTP" or "HTTPS", as the sign-on names it.
  const std::wstring& Protocol() const { return protocol_; }
  // Over HTTPS the host is the name the server's certificate carries.
  std::wstring Address() const { return host_ + L":" + port_; }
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
  // A text file of the fixture's folder (empty when missing).
  std::wstring ReadText(const std::wstring& name) const;

private:
  Server();

  std::wstring dir_, protocol_, host_, port_, password_, why_;
};

// A Unix path as Wine's Windows programs see it.
std::wstring WinePath(const std::string& unixPath);

}  // namespace e2e
