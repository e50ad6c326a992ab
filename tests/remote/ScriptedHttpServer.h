#pragma once
// A small HTTP/1.1 responder on 127.0.0.1 (port chosen by the system) whose
// answers a test scripts, for the faults a real server does not show: expired
// tokens, wrong field types, garbage, dropped or silent connections. It keeps
// connections alive like a real server, counts them, and stops when destroyed
// or at the latest two minutes after it started.
#include <winsock2.h>

#include <atomic>
#include <chrono>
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
  std::chrono::steady_clock::time_point arrived;
  std::string Header(const std::string& name) const;
};

struct HttpReply {
  int status = 200;
  std::string body;
  // Close: answers, then closes the kept-alive connection without saying so.
  // Reset: closes the connection with a reset instead of an answer.
  // Truncate: announces a longer body than it sends, then closes.
  enum class Then { Answer, Drop, Hang, Close, Reset, Truncate } then = Then::Answer;
  std::string headers;  // extra header lines, each ending "\r\n"

  static HttpReply Json(std::string body) { return {200, std::move(body)}; }
  static HttpReply Error(int status, const std::string& text);
  // A 503 or 429 with the given Retry-After (none when negative).
  static HttpReply Busy(int status, int retryAfterSeconds);
  static HttpReply Dropped() { return {0, {}, Then::Drop}; }
  static HttpReply ResetConnection() { return {0, {}, Then::Reset}; }
  static HttpReply Silent() { return {0, {}, Then::Hang}; }
  static HttpReply JsonThenClose(std::string body) { return {200, std::move(body), Then::Close}; }
  static HttpReply Truncated(std::string body) { return {200, std::move(body), Then::Truncate}; }
};

class ScriptedHttpServer {
public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  // On the given loopback port, or one the system chooses (0).
  explicit ScriptedHttpServer(Handler handler, unsigned short port = 0);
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
