/*
 * Reads where the fixture's server is from an environment variable and small text files in its
 * folder, once, on the first call to Get. If something is lacking, the reason is kept and
 * Available turns false. Expected rows and the request log are read from the folder again at each
 * call, so counts follow the log as it grows.
 */
#include "E2eServer.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/FormatSettings.h"
#include "core/Text.h"
#include "hostforms/Ugnproce.h"

namespace e2e {

// Wine normally maps drive Z: to the Unix root, so /tmp/run becomes Z:\tmp\run.
std::wstring WinePath(const std::string& unixPath) {
  std::wstring out = L"Z:";
  for (wchar_t c : core::FromUtf8(unixPath)) out += c == L'/' ? L'\\' : c;
  return out;
}

Server& Server::Get() {
  static Server server;
  return server;
}

Server::Server() {
  // "folder|password", set by the test run for the fixture's server.
  const char* value = std::getenv("DARE_E2E");
  std::string both = value ? value : "";
  // The split is at the first bar, so the password may contain one but the folder may not.
  size_t bar = both.find('|');
  if (bar == std::string::npos) {
    why_ = L"DARE_E2E names the fixture's server folder and password";
    return;
  }
  dir_ = WinePath(both.substr(0, bar));
  password_ = core::FromUtf8(both.substr(bar + 1));
  protocol_ = core::Trim(ReadText(L"protocol"));
  host_ = core::Trim(ReadText(L"host"));
  port_ = core::Trim(ReadText(L"port"));
  if (protocol_.empty() || host_.empty() || port_.empty())
    why_ = L"the fixture's server wrote no protocol, host or port file in " + dir_;
}

// A missing file gives empty text, which the constructor uses to notice absent settings.
std::wstring Server::ReadText(const std::wstring& name) const {
  std::ifstream in(std::filesystem::path(dir_ + L"\\" + name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return core::FromUtf8(s.str());
}

void Server::SignOn(const std::wstring& company) const {
  gStProtocolo = protocol_;
  gStParSrv = Address();
  gStAliasCnx = L"";
  gStParUsu = L"e2e";
  gStParPas = password_;
  gStCodiEmpr = company;
}

std::wstring Server::Artifact(const std::wstring& name) const { return dir_ + L"\\" + name; }

std::wstring Server::DeadAddress() const {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname reads it back, and closing the socket
  // leaves it without a listener.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  return L"127.0.0.1:" + std::to_wstring(ntohs(a.sin_port));
}

std::vector<std::vector<std::wstring>> Server::ExpectedRows(const std::wstring& file) const {
  std::vector<std::vector<std::wstring>> rows;
  std::wstringstream lines(ReadText(file));
  std::wstring line;
  while (std::getline(lines, line)) {
    std::vector<std::wstring> row;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find(L'\t', start);
      std::wstring cell = line.substr(start, tab == std::wstring::npos ? tab : tab - start);
      // The two characters \N mark a database null, which is expected as an empty cell.
      row.push_back(cell == L"\\N" ? L"" : cell);
      if (tab == std::wstring::npos) break;
      start = tab + 1;
    }
    // The database prints the identification number its own way; the grid
    // shows it in the general format.
    if (row.size() > 2 && !row[2].empty()) row[2] = core::FloatToStr(std::stod(row[2]));
    rows.push_back(row);
  }
  return rows;
}

size_t Server::ProviderRequests(int company) const {
  return RouteRequests(L"providers/SPrvdrInfoBase", company);
}

size_t Server::RouteRequests(const std::wstring& route, int company) const {
  // For company 7 this is "company":7,"route":" and the comma after the number keeps company 70
  // from matching. The log must write the two fields next to each other in this order.
  const std::wstring mark = L"\"company\":" + std::to_wstring(company) + L",\"route\":\"";
  std::wstringstream log(ReadText(L"server.log"));
  std::wstring line;
  size_t n = 0;
  while (std::getline(log, line)) {
    // The route is looked for after the mark, and a line counts once at most.
    size_t at = line.find(mark);
    if (at != std::wstring::npos && line.find(route, at + mark.size()) != std::wstring::npos) ++n;
  }
  return n;
}

}  // namespace e2e
