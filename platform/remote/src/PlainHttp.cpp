/*
 * Posts a request over a kept TCP socket and returns the answer, streaming a 200 body to a
 * consumer when one is given. Post builds the request, Exchange connects if needed, sends it and
 * parses the head, and Body reads what follows. Exchange and Body share buffer_, which holds bytes
 * received but not consumed, so head, chunk lines and data must be taken from it in order. Abort
 * may come from another thread, so socketGuard_ covers its look at socket_ and each replacement of
 * it. Failures leave through Failed, which never returns.
 */
#include "PlainHttp.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/Text.h"

namespace remote {

namespace {

// Bounds the search for the end of a head or chunk line. It is tested before the next recv, so the
// buffer can pass it by one read.
constexpr std::size_t kHeadLimit = 64 * 1024;

// The WinHTTP code that says the same as a socket's, so that a failure reads
// the same whichever way the request went.
unsigned long AsHttpError(int code) {
  switch (code) {
    case WSAETIMEDOUT: return ERROR_WINHTTP_TIMEOUT;
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA: return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return ERROR_WINHTTP_CANNOT_CONNECT;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN: return ERROR_WINHTTP_CONNECTION_ERROR;
    default: return static_cast<unsigned long>(code);
  }
}

bool SameText(std::string_view a, std::string_view b) {
  // The sizes are compared first so that std::equal cannot run past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// One connected socket with the connection's time-outs; closes it when it goes.
class PlainHttp::Socket {
public:
  Socket(const ServerAddress& address, const Timeouts& timeouts, const PlainHttp& owner) {
    addrinfoW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfoW* found = nullptr;
    if (GetAddrInfoW(address.host.c_str(), std::to_wstring(address.port).c_str(), &hints, &found) !=
        0)
      owner.Failed(AsHttpError(WSAGetLastError()));
    // Reported if the address list is empty; otherwise the last failed address's error is.
    int error = WSAECONNREFUSED;
    // The time-out holds for each address: two that do not respond, at 5000 ms each, take 10
    // seconds.
    for (addrinfoW* a = found; a && s_ == INVALID_SOCKET; a = a->ai_next)
      error = Connect(*a, timeouts.connectMs);
    FreeAddrInfoW(found);
    if (s_ == INVALID_SOCKET) owner.Failed(AsHttpError(error));
    const BOOL noDelay = TRUE;
    setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    // Winsock takes these time-outs as a DWORD of milliseconds. The receive limit serves for
    // sending too.
    const DWORD wait = static_cast<DWORD>(timeouts.receiveMs);
    setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    setsockopt(s_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
  }
  ~Socket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  SOCKET Get() const { return s_; }
  bool used = false;  // has carried a whole exchange: the server may have closed it since

private:
  // Connects within the time-out; 0 or the socket error.
  int Connect(const addrinfoW& a, int timeoutMs) {
    SOCKET s = socket(a.ai_family, a.ai_socktype, a.ai_protocol);
    if (s == INVALID_SOCKET) return WSAGetLastError();
    // A blocking connect would wait for the system's own limit; non-blocking, select can apply
    // timeoutMs.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int error = 0;
    if (connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen)) != 0) {
      error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        // Winsock reports a failed connect in the exception set, not in the writable one.
        FD_SET(s, &failed);
        // 2500 ms becomes 2 s and 500000 microseconds.
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        // Winsock ignores the first argument. Once select reports the socket, SO_ERROR gives 0 for
        // a connection or the failure's code, which replaces WSAEWOULDBLOCK in error.
        int ready = select(0, nullptr, &writable, &failed, &limit);
        int len = sizeof error;
        if (ready == 0) error = WSAETIMEDOUT;
        else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
          error = WSAGetLastError();
      }
    }
    if (error != 0) {
      closesocket(s);
      return error;
    }
    // Back to blocking, because send and recv rely on the socket's time-outs, which do not apply
    // to non-blocking calls.
    nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    s_ = s;
    return 0;
  }

  SOCKET s_ = INVALID_SOCKET;
};

// The body of one answer, read as it arrives: by its length, by chunks, or
// up to the close.
class PlainHttp::Body : public BodyReader {
public:
  Body(PlainHttp& http, const Head& head) : http_(http), head_(head), left_(head.length) {
    // Without this, a Content-Length of 0 would make Read wait for bytes that never come.
    if (!head.chunked && head.hasLength && left_ == 0) ended_ = true;
  }
  std::size_t Read(char* out, std::size_t size) override {
    if (ended_ || size == 0) return 0;
    if (head_.chunked && left_ == 0 && !NextChunk()) return 0;
    if (http_.buffer_.empty() && !Receive()) {
      // An answer with a length or chunks that stops early is cut short, not finished.
      if (head_.chunked || head_.hasLength) http_.Failed(ERROR_WINHTTP_CONNECTION_ERROR);
      ended_ = true;  // the answer ends with the connection
      return 0;
    }
    // The least of the caller's room, the buffered bytes and, with a length or chunks, left_: with
    // 26 bytes left in a chunk and 100 buffered, n is at most 26, and the next chunk's size line
    // stays in the buffer.
    std::size_t n = std::min(size, http_.buffer_.size());
    if (head_.chunked || head_.hasLength)
      n = static_cast<std::size_t>(std::min<unsigned long long>(n, left_));
    std::copy_n(http_.buffer_.data(), n, out);
    http_.buffer_.erase(0, n);
    if (head_.chunked || head_.hasLength) left_ -= n;
    if (head_.hasLength && !head_.chunked && left_ == 0) ended_ = true;
    if (head_.chunked && left_ == 0) Line();  // the chunk's closing line break
    return n;
  }
  bool Ended() const { return ended_; }

private:
  bool Receive() {
    char chunk[64 * 1024];
    int n = recv(http_.socket_->Get(), chunk, sizeof chunk, 0);
    // Must come before the append, where a negative n would turn into a huge size.
    if (n < 0) http_.Failed(AsHttpError(WSAGetLastError()));
    http_.buffer_.append(chunk, static_cast<std::size_t>(n));
    return n > 0;
  }
  std::string Line() {
    std::size_t end;
    while ((end = http_.buffer_.find("\r\n")) == std::string::npos) {
      if (http_.buffer_.size() > kHeadLimit || !Receive())
        http_.Failed(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    }
    std::string line = http_.buffer_.substr(0, end);
    http_.buffer_.erase(0, end + 2);
    return line;
  }
  // The next chunk's size; at the last chunk, the trailer up to its empty line.
  bool NextChunk() {
    std::string line = Line();
    char* end = nullptr;
    // The size is hexadecimal and parsing stops at an extension: "1a;x" gives 26.
    left_ = std::strtoull(line.c_str(), &end, 16);
    if (end == line.c_str()) http_.Failed(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    if (left_ > 0) return true;
    // The trailer is read off the socket too, or its bytes would be taken for the start of the
    // next answer.
    while (!Line().empty()) {
    }
    ended_ = true;
    return false;
  }

  PlainHttp& http_;
  Head head_;
  unsigned long long left_;
  bool ended_ = false;
};

PlainHttp::PlainHttp(ServerAddress address, const Timeouts& timeouts, Fail fail)
    : address_(std::move(address)), timeouts_(timeouts), fail_(std::move(fail)) {
  // Winsock counts these calls, so each object pairs its own with the WSACleanup in the
  // destructor.
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}

PlainHttp::~PlainHttp() {
  // Closed by hand because members are destroyed only after this body, when WSACleanup has already
  // run.
  socket_.reset();
  WSACleanup();
}

// The socket is connected before it is published for Abort; an abort that
// came meanwhile fails the request here.
void PlainHttp::Connect() {
  auto socket = std::make_unique<Socket>(address_, timeouts_, *this);
  std::lock_guard lock(socketGuard_);
  // fail_ runs here with socketGuard_ held, so it must not call Abort, which takes the same mutex.
  if (aborted_) Failed(ERROR_WINHTTP_OPERATION_CANCELLED);
  socket_ = std::move(socket);
}

void PlainHttp::DropSocket() {
  std::lock_guard lock(socketGuard_);
  socket_.reset();
  buffer_.clear();
}

// Shut down, not closed: the handle stays this object's until its own thread
// drops it, so no other socket can take its number while a recv still uses it.
void PlainHttp::Abort() {
  std::lock_guard lock(socketGuard_);
  // Set even without a socket, so that a Connect under way finds it when it publishes. Nothing
  // sets it back.
  aborted_ = true;
  if (socket_) shutdown(socket_->Get(), SD_BOTH);
}

void PlainHttp::Failed(unsigned long code) const {
  // Callers count on not getting control back; should fail_ return, the process ends instead of
  // going on with a bad state.
  fail_(code);
  std::abort();  // fail_ raises
}

HttpResponse PlainHttp::Post(const std::wstring& path, const std::wstring& headers,
                             std::string_view body, const BodyConsumer& onOk) {
  // Each line in headers must end in CRLF; the CRLF added after them forms the empty line that
  // closes the head.
  std::string request =
      "POST " + core::ToUtf8(path) + " HTTP/1.1\r\nHost: " + core::ToUtf8(address_.Display()) +
      "\r\nUser-Agent: remote/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
      core::ToUtf8(headers) + "\r\n";
  request.append(body);
  Head head;
  // A kept socket the server has closed meanwhile gets one new one.
  if (!Exchange(request, head) && !Exchange(request, head)) Failed(ERROR_WINHTTP_CONNECTION_ERROR);
  HttpResponse response;
  response.status = head.status;
  Body reader(*this, head);
  try {
    if (response.status == 200 && onOk) onOk(reader);
    char rest[16 * 1024];
    // Collects what onOk left unread, or the whole body when it was not called, and so brings the
    // socket to the end of the answer.
    for (std::size_t n; (n = reader.Read(rest, sizeof rest)) > 0;) response.body.append(rest, n);
  } catch (...) {
    DropSocket();  // part of an answer may still be on its way
    throw;
  }
  response.retryAfterSeconds = head.retryAfterSeconds;
  // A socket is kept only if the server allows it, the body was read to its end, and that end was
  // not the close itself.
  if (!head.keepAlive || !reader.Ended() || (!head.chunked && !head.hasLength)) {
    DropSocket();
  } else {
    socket_->used = true;
  }
  return response;
}

// Sends the request and reads the answer's head. False when a socket kept
// from before turns out closed before any of the answer came.
bool PlainHttp::Exchange(const std::string& request, Head& head) {
  if (!socket_) Connect();
  // Read now, because DropSocket destroys the socket before the flag is needed.
  const bool reused = socket_->used;
  buffer_.clear();
  for (std::size_t sent = 0; sent < request.size();) {
    int n = send(socket_->Get(), request.data() + sent, static_cast<int>(request.size() - sent), 0);
    if (n <= 0) {
      // Fetched before DropSocket, since closing the socket may change the last error.
      int error = WSAGetLastError();
      DropSocket();
      // The socket is gone, so Post's second Exchange connects a new one with used false, and that
      // try succeeds or raises.
      if (reused) return false;
      Failed(AsHttpError(error));
    }
    sent += static_cast<std::size_t>(n);
  }
  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (buffer_.size() > kHeadLimit) Failed(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    char chunk[16 * 1024];
    int n = recv(socket_->Get(), chunk, sizeof chunk, 0);
    if (n <= 0) {
      int error = n < 0 ? WSAGetLastError() : WSAECONNRESET;
      // Noted before DropSocket clears the buffer. Once part of an answer has arrived, the request
      // is not sent again.
      bool none = buffer_.empty();
      DropSocket();
      if (reused && none) return false;
      Failed(AsHttpError(error));
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  head = ParseHead(std::string_view(buffer_).substr(0, end));
  // Drops the head and its empty line; what remains is the start of the body, which Body reads
  // first.
  buffer_.erase(0, end + 4);
  return true;
}

PlainHttp::Head PlainHttp::ParseHead(std::string_view text) const {
  Head head;
  std::size_t eol = text.find("\r\n");
  std::string_view status = text.substr(0, eol);
  // "HTTP/1.1 200" is 12 characters: the version at 5 to 7, the status at 9 to 11.
  if (status.size() < 12 || status.substr(0, 5) != "HTTP/")
    Failed(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
  // Only 1.1 keeps the connection by default; a Connection header below can change either case.
  head.keepAlive = status.substr(5, 3) == "1.1";
  head.status = std::strtoul(std::string(status.substr(9, 3)).c_str(), nullptr, 10);
  // Also catches a status that is not a number, which strtoul turns into 0.
  if (head.status < 100) Failed(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
  // eol stands at the line break before the next header. The last line has none after it, so next
  // is npos, substr takes the rest and the loop ends.
  while (eol != std::string_view::npos) {
    std::size_t next = text.find("\r\n", eol + 2);
    std::string_view line =
        text.substr(eol + 2, next == std::string_view::npos ? next : next - eol - 2);
    eol = next;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = Trimmed(line.substr(0, colon)), value = Trimmed(line.substr(colon + 1));
    if (SameText(name, "Content-Length")) {
      head.hasLength = true;
      head.length = std::strtoull(std::string(value).c_str(), nullptr, 10);
    } else if (SameText(name, "Transfer-Encoding")) {
      head.chunked = value.find("chunked") != std::string_view::npos;
    } else if (SameText(name, "Retry-After")) {
      head.retryAfterSeconds = RetryAfterSeconds(value);
    } else if (SameText(name, "Connection")) {
      if (SameText(value, "close")) head.keepAlive = false;
      else if (SameText(value, "keep-alive")) head.keepAlive = true;
    }
  }
  return head;
}

}  // namespace remote
