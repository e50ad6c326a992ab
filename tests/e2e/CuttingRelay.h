#pragma once
// A relay on loopback (port chosen by the system) in front of a server on
// loopback:
// each connection it accepts goes on to the server, bytes passed both ways
// unchanged, except that once, the first time an answer passes `cutAfter`
// bytes on one connection, it closes that connection there, as a server that
// dies while answering does. It stops when destroyed.
#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CuttingRelay {
public:
  CuttingRelay(const std::wstring& serverAddress, size_t cutAfter);
  ~CuttingRelay();
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  // Under the server's own host name (its certificate names it).
  std::wstring Address() const { return host_ + L":" + std::to_wstring(port_); }
  int Cuts() const { return cuts_; }

private:
  void Accept();
  void Pass(SOCKET from, SOCKET to, bool answer);

  std::wstring host_;
  sockaddr_in server_{};
  size_t cutAfter_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> cuts_{0};
  std::mutex mutex_;
  std::vector<SOCKET> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};
