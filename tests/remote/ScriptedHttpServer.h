#pragma once
// A small HTTP/1.1 responder on 127.0.0.1 (port chosen by the system) whose
// answers a test scripts, for the faults a real server does not show: expired
// tokens, wrong field types, garbage, dropped or silent connections. It keeps
// connections alive like a real server, counts them, and stops when destroyed
// or at the latest two minutes after it started.
#include <winsock2.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpRequest {
  std::string method, path, body;
  std::map<std::string, std::string> headers;  // names in lower case
  int connection = 0;                          // 1 for the first accepted socket, and so on
  std::string Header(const std::string& name) const;
};

struct HttpReply {
  int status = 200;
  std::string body;
  // Close: answers, then closes the kept-alive connection without saying so.
  enum class Then { Answer, Drop, Hang, Close } then = Then::Answer;

  static HttpReply Json(std::string body) { return {200, std::move(body)}; }
  static HttpReply Error(int status, const std::string& text);
  static HttpReply Dropped() { return {0, {}, Then::Drop}; }
  static HttpReply Silent() { return {0, {}, Then::Hang}; }
  static HttpReply JsonThenClose(std::string body) { return {200, std::move(body), Then::Close}; }
};

class ScriptedHttpServer {
public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  explicit ScriptedHttpServer(Handler handler);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  unsigned short Port() const { return port_; }
  std::wstring Address() const { return L"127.0.0.1:" + std::to_wstring(port_); }
  int Connections() const { return connections_; }
  std::vector<HttpRequest> Requests() const;

  // A loopback port where nothing listens.
  static unsigned short UnusedPort();

private:
  struct Client {
    SOCKET socket;
    int number;
    std::string input;
  };
  void Run();
  bool Serve(Client& client);  // false when the socket is to be closed

  Handler handler_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};
