/*
 * Accepts connections on one thread and gives each a socket to the server and two more threads,
 * one per direction, that copy bytes until a side closes. The answer direction also counts its
 * bytes and makes the cut. Sockets stay listed until destruction, which closes them once the
 * threads are done.
 */
#include "CuttingRelay.h"

#include <ws2tcpip.h>

#include <stdexcept>

namespace {

struct WinsockInit {
  WinsockInit() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockInit() { WSACleanup(); }
};

}  // namespace

CuttingRelay::CuttingRelay(const std::wstring& serverAddress, size_t cutAfter)
    : cutAfter_(cutAfter) {
  static WinsockInit winsock;
  const size_t colon = serverAddress.rfind(L':');
  host_ = serverAddress.substr(0, colon);
  server_.sin_family = AF_INET;
  server_.sin_port = htons(static_cast<u_short>(std::stoi(serverAddress.substr(colon + 1))));
  server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in here{};
  here.sin_family = AF_INET;
  here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof here;
  if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&here), size) ||
      listen(listener_, 16) || getsockname(listener_, reinterpret_cast<sockaddr*>(&here), &size))
    throw std::runtime_error("the relay cannot listen");
  // Binding to port 0 let the system choose, and getsockname filled in the port it chose.
  port_ = ntohs(here.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

CuttingRelay::~CuttingRelay() {
  stop_ = true;
  // Closing the listener makes the blocked accept fail, which ends the acceptor. Once it is
  // joined, nothing adds to the socket and thread lists.
  closesocket(listener_);
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shutting down wakes threads blocked in recv; the handles are closed only after the joins
    // because Pass still uses them.
    for (SOCKET s : sockets_) shutdown(s, SD_BOTH);
  }
  for (std::thread& t : threads_) t.join();
  for (SOCKET s : sockets_) closesocket(s);
}

void CuttingRelay::Accept() {
  for (;;) {
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET || stop_) {
      if (client != INVALID_SOCKET) closesocket(client);
      return;
    }
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(server, reinterpret_cast<const sockaddr*>(&server_), sizeof server_)) {
      closesocket(client);
      closesocket(server);
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    threads_.emplace_back([this, client, server] { Pass(client, server, false); });
    threads_.emplace_back([this, client, server] { Pass(server, client, true); });
  }
}

// Passes what arrives on `from` to `to` until either side closes; an answer
// that crosses the cut the first time is cut there and both sides shut.
void CuttingRelay::Pass(SOCKET from, SOCKET to, bool answer) {
  size_t passed = 0;
  char buffer[16 * 1024];
  for (;;) {
    int n = recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    size_t send_n = static_cast<size_t>(n);
    bool cut = false;
    if (answer && passed < cutAfter_ && passed + send_n > cutAfter_ && cuts_ == 0) {
      // With a cut after 1000 bytes and 900 already passed, a block of 200 sends 100 and stops.
      send_n = cutAfter_ - passed;
      cut = true;
    }
    if (send_n && send(to, buffer, static_cast<int>(send_n), 0) <= 0) break;
    passed += send_n;
    if (cut) {
      ++cuts_;
      break;
    }
  }
  // Shutting both sockets also wakes the thread of the opposite direction, so the pair ends
  // together.
  shutdown(to, SD_BOTH);
  shutdown(from, SD_BOTH);
}
