#pragma once
// HTTP/1.1 without TLS over one kept-alive Winsock socket. Each request goes
// on the wire in one write, headers and body together, with Nagle's rule off:
// WinHTTP under Wine writes the two as separate segments, and the body then
// waits for the server's acknowledgement of the headers. The answer's body
// is read by length, by chunks or up to the close, as it arrives.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "HttpClient.h"
#include "ServerAddress.h"
#include "remote/BodyReader.h"
#include "remote/Connection.h"

namespace remote {

class PlainHttp {
public:
  // fail raises the error for a failure code (a WinHTTP code where there is one).
  using Fail = std::function<void(unsigned long code)>;
  PlainHttp(ServerAddress address, const Timeouts& timeouts, Fail fail);
  ~PlainHttp();
  PlainHttp(const PlainHttp&) = delete;
  PlainHttp& operator=(const PlainHttp&) = delete;

  HttpResponse Post(const std::wstring& path, const std::wstring& headers, std::string_view body,
                    const BodyConsumer& onOk);
  // From another thread: shuts the socket down, which fails a Post waiting on
  // it at once; later Posts fail before they connect.
  void Abort();

private:
  class Socket;
  class Body;
  struct Head {
    unsigned long status = 0;
    bool keepAlive = true, chunked = false, hasLength = false;
    unsigned long long length = 0;
    int retryAfterSeconds = -1;
  };
  void Connect();
  void DropSocket();
  bool Exchange(const std::string& request, Head& head);
  Head ParseHead(std::string_view text) const;
  [[noreturn]] void Failed(unsigned long code) const;

  ServerAddress address_;
  Timeouts timeouts_;
  Fail fail_;
  std::mutex socketGuard_;  // socket_ as Abort sees it from another thread
  bool aborted_ = false;
  std::unique_ptr<Socket> socket_;
  std::string buffer_;  // received, not yet consumed
};

}  // namespace remote
