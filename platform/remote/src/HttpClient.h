#pragma once
// The transport to one server, with one kept-alive socket for every request
// of a connection: for HTTPS one WinHTTP session and connection handle
// (WinHTTP keeps the socket of a fully read answer and reuses it), for plain
// HTTP a socket of its own that puts each request on the wire in one write
// (PlainHttp).
#include <memory>
#include <string>
#include <string_view>

#include "ServerAddress.h"
#include "remote/BodyReader.h"
#include "remote/Connection.h"
#include "remote/UniqueHInternet.h"

namespace remote {

struct HttpResponse {
  unsigned long status = 0;
  std::string body;
  int retryAfterSeconds = -1;  // the answer's Retry-After in seconds; -1 without one
};

// A Retry-After value in seconds (0..3600); -1 for none or a date.
int RetryAfterSeconds(std::string_view value);

class PlainHttp;

class HttpClient {
public:
  HttpClient(ServerAddress address, const Timeouts& timeouts);
  ~HttpClient();

  // POST with the given extra header lines ("Name: value\r\n..."). A
  // transport failure raises ETransportError naming the server address and
  // the cause. With onOk, a 200 answer's body goes to it as it
  // arrives instead of into the response.
  HttpResponse Post(const std::wstring& path, const std::wstring& headers, std::string_view body,
                    const BodyConsumer& onOk = nullptr);
  const ServerAddress& Address() const { return address_; }
  // From another thread: makes a Post under way there fail soon, where the
  // transport allows it, and every later one at once. The client is of no
  // further use.
  void Abort();

private:
  [[noreturn]] void Fail(unsigned long error) const;
  std::string ReadBody(void* request) const;
  int RetryAfter(void* request) const;
  class AnswerReader;

  ServerAddress address_;
  Timeouts timeouts_;
  UniqueHInternet session_;
  UniqueHInternet connection_;
  std::unique_ptr<PlainHttp> plain_;
};

}  // namespace remote
