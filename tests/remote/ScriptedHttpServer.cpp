#include "ScriptedHttpServer.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "testsupport/Threads.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

void SendAll(SOCKET s, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    int n = send(s, data.data() + sent,
                 static_cast<int>(std::min<size_t>(data.size() - sent, 1 << 20)), 0);
    if (n <= 0) return;
    sent += n;
  }
}

struct WinsockInit {
  WinsockInit() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data)) throw std::runtime_error("WSAStartup");
  }
  ~WinsockInit() { WSACleanup(); }
};

SOCKET Listen(unsigned short& port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) || listen(s, 16))
    throw std::runtime_error("listen on 127.0.0.1 failed");
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const {
  auto it = headers.find(Lower(name));
  return it == headers.end() ? std::string() : it->second;
}

HttpReply HttpReply::Error(int status, const std::string& text) {
  return {status, "{\"error\":\"" + text + "\"}"};
}

HttpReply HttpReply::Busy(int status, int retryAfterSeconds) {
  HttpReply reply = Error(status, "Ocupado; intente de nuevo");
  if (retryAfterSeconds >= 0)
    reply.headers = "Retry-After: " + std::to_string(retryAfterSeconds) + "\r\n";
  return reply;
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler, unsigned short port)
    : handler_(std::move(handler)), port_(port) {
  static WinsockInit winsock;
  listener_ = Listen(port_);
  thread_ = std::thread([this] { Run(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  stop_ = true;
  testsupport::JoinThread(thread_);
}

std::vector<HttpRequest> ScriptedHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

unsigned short ScriptedHttpServer::UnusedPort() {
  static WinsockInit winsock;
  unsigned short port = 0;
  closesocket(Listen(port));
  return port;
}

void ScriptedHttpServer::Run() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::vector<Client> clients;
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    for (const Client& c : clients) FD_SET(c.socket, &readable);
    timeval wait{0, 50 * 1000};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    if (FD_ISSET(listener_, &readable)) {
      SOCKET s = accept(listener_, nullptr, nullptr);
      if (s != INVALID_SOCKET) clients.push_back({s, ++connections_, {}});
    }
    for (auto it = clients.begin(); it != clients.end();) {
      if (FD_ISSET(it->socket, &readable) && !Serve(*it)) {
        closesocket(it->socket);
        it = clients.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const Client& c : clients) closesocket(c.socket);
  closesocket(listener_);
}

// Reads what has arrived and answers every complete request in it.
bool ScriptedHttpServer::Serve(Client& client) {
  char buffer[64 * 1024];
  int n = recv(client.socket, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  client.input.append(buffer, n);
  for (;;) {
    size_t end = client.input.find("\r\n\r\n");
    if (end == std::string::npos) return true;
    HttpRequest request;
    request.connection = client.number;
    size_t lineEnd = client.input.find("\r\n");
    std::string line = client.input.substr(0, lineEnd);
    size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
    request.method = line.substr(0, sp1);
    request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    for (size_t at = lineEnd + 2; at < end;) {
      size_t next = client.input.find("\r\n", at);
      std::string header = client.input.substr(at, next - at);
      size_t colon = header.find(':');
      std::string value = header.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers[Lower(header.substr(0, colon))] = value;
      at = next + 2;
    }
    size_t length = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
    if (client.input.size() < end + 4 + length) return true;
    request.body = client.input.substr(end + 4, length);
    request.arrived = std::chrono::steady_clock::now();
    client.input.erase(0, end + 4 + length);

    HttpReply reply;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      reply = handler_(request);
    }
    if (reply.then == HttpReply::Then::Drop) return false;
    if (reply.then == HttpReply::Then::Hang) continue;
    if (reply.then == HttpReply::Then::Reset) {
      linger abort{1, 0};  // closing sends a reset
      setsockopt(client.socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof abort);
      return false;
    }
    size_t announced = reply.body.size() + (reply.then == HttpReply::Then::Truncate ? 4096 : 0);
    SendAll(client.socket,
            "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                std::to_string(announced) + "\r\n" + reply.headers + "\r\n" + reply.body);
    if (reply.then == HttpReply::Then::Close || reply.then == HttpReply::Then::Truncate)
      return false;
  }
}
