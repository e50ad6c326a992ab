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
};

class PlainHttp;

class HttpClient {
public:
  HttpClient(ServerAddress address, const Timeouts& timeouts);
  ~HttpClient();

  // POST with the given extra header lines ("Name: value\r\n..."). A
  // transport failure raises ERemoteError naming the server address and the
  // system's description. With onOk, a 200 answer's body goes to it as it
  // arrives instead of into the response.
  HttpResponse Post(const std::wstring& path, const std::wstring& headers, std::string_view body,
                    const BodyConsumer& onOk = nullptr);
  const ServerAddress& Address() const { return address_; }

private:
  [[noreturn]] void Fail(unsigned long error) const;
  std::string ReadBody(void* request) const;
  class AnswerReader;

  ServerAddress address_;
  Timeouts timeouts_;
  UniqueHInternet session_;
  UniqueHInternet connection_;
  std::unique_ptr<PlainHttp> plain_;
};

}  // namespace remote
