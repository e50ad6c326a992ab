#pragma once
// The transport to one server, plain HTTP and HTTPS alike: one WinHTTP
// session and connection handle, whose socket WinHTTP keeps after a fully
// read answer and reuses for the next request.
#include <atomic>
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
  // From another thread: every later Post fails at once. One under way ends
  // at its own time-outs (see Abort). The client is of no further use.
  void Abort();
  bool Aborted() const { return aborted_; }

private:
  [[noreturn]] void Fail(unsigned long error) const;
  std::string ReadBody(void* request) const;
  int RetryAfter(void* request) const;
  class AnswerReader;

  ServerAddress address_;
  Timeouts timeouts_;
  UniqueHInternet session_;
  UniqueHInternet connection_;
  std::atomic<bool> aborted_{false};
};

}  // namespace remote
