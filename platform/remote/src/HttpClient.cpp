#include "HttpClient.h"

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <utility>

#include "CertificateCheck.h"
#include "TransportError.h"
#include "core/Exception.h"
#include "remote/OleCheck.h"

namespace remote {

namespace {

// The causes a transport failure can have, in Spanish whatever the system's
// language (winhttp.dll often has no message table at all).
std::wstring KnownErrorText(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT: return L"se agotó el tiempo de espera";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case WSAHOST_NOT_FOUND: return L"no se encontró el nombre del servidor";
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED: return L"no se pudo establecer la conexión";
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    // What WinHTTP reports for a connection closed before the answer's head.
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case static_cast<DWORD>(SEC_E_INCOMPLETE_MESSAGE):  // a TLS record cut midway
      return L"se interrumpió la conexión con el servidor";
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return L"no hay ruta hasta el servidor";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE: return L"falló la conexión segura (TLS)";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return L"el certificado del servidor no es de una autoridad de confianza";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return L"el certificado del servidor no corresponde a su nombre";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return L"el certificado del servidor está caducado o aún no es válido";
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return L"el certificado del servidor no es un certificado de servidor";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT: return L"el certificado del servidor no es válido";
    case ERROR_WINHTTP_INVALID_URL: return L"la dirección no es válida";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return L"la operación se canceló";
    default: return {};
  }
}

// The cause in the user's words, with the code after it for whoever must look
// it up; codes without a text of ours fall back to the system's description.
std::wstring DescribeError(DWORD error) {
  std::wstring text = KnownErrorText(error);
  if (text.empty()) {
    HMODULE winhttp = error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST
                          ? GetModuleHandleW(L"winhttp.dll")
                          : nullptr;
    text = SystemMessage(error, winhttp);
    if (text.rfind(L"error ", 0) == 0) text = L"error de comunicación";
  }
  return text + L" (" + std::to_wstring(error) + L")";
}

}  // namespace

HttpClient::HttpClient(ServerAddress address, const Timeouts& timeouts)
    : address_(std::move(address)), timeouts_(timeouts) {
  // No proxy: the application server is reached directly, as the sign-on names it.
  session_.Reset(WinHttpOpen(L"remote/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session_) Fail(GetLastError());
  if (!WinHttpSetTimeouts(session_.Get(), timeouts.connectMs, timeouts.connectMs,
                          timeouts.receiveMs, timeouts.receiveMs))
    Fail(GetLastError());
  connection_.Reset(WinHttpConnect(session_.Get(), address_.host.c_str(), address_.port, 0));
  if (!connection_) Fail(GetLastError());
}

HttpClient::~HttpClient() = default;

void HttpClient::Fail(unsigned long error) const {
  // A refused certificate reaches us only as a failed secure channel: a check
  // of our own names the certificate's fault, still sending nothing.
  if (address_.secure &&
      (error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR || error == ERROR_WINHTTP_SECURE_FAILURE))
    if (unsigned long fault = CertificateFault(address_, timeouts_.connectMs)) error = fault;
  throw ETransportError(L"No se pudo comunicar con el servidor de aplicaciones " +
                            address_.Display() + L": " + DescribeError(error),
                        error);
}

// A request under way is left to end at its own time-outs: WinHTTP under
// Wine does not cancel a synchronous call when another thread closes the
// request's handle (the close itself waits until the call has ended), and
// the handle is the worker's to close.
void HttpClient::Abort() { aborted_ = true; }

int RetryAfterSeconds(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
  if (value.empty() || value.size() > 9) return -1;
  int seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds > 3600 ? 3600 : seconds;
}

// Reads the body of one request through WinHTTP, as it arrives.
// WinHTTP under Wine ends a body cut short by a closed connection as if it
// were whole: a body shorter than its Content-Length is a broken connection.
class HttpClient::AnswerReader : public BodyReader {
public:
  AnswerReader(const HttpClient& client, HINTERNET request)
      : client_(client), request_(request), length_(ContentLength(request)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    if (ended_) return 0;
    DWORD read = 0;
    if (!WinHttpReadData(request_, buffer, static_cast<DWORD>(size), &read))
      client_.Fail(GetLastError());
    ended_ = read == 0;
    got_ += read;
    if (ended_ && length_ >= 0 && got_ < static_cast<unsigned long long>(length_))
      client_.Fail(ERROR_WINHTTP_CONNECTION_ERROR);
    return read;
  }
  long long Length() const { return length_; }
  bool EndCertain() const override { return length_ >= 0; }
  // -1 without a Content-Length (a chunked answer).
  static long long ContentLength(HINTERNET request) {
    DWORD length = 0, size = sizeof length;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX))
      return -1;
    return length;
  }
  // Reads what the consumer left: only a fully read answer leaves the socket reusable.
  void Drain() {
    char rest[4096];
    while (Read(rest, sizeof rest)) {
    }
  }

private:
  const HttpClient& client_;
  HINTERNET request_;
  long long length_;
  unsigned long long got_ = 0;
  bool ended_ = false;
};

HttpResponse HttpClient::Post(const std::wstring& path, const std::wstring& headers,
                              std::string_view body, const BodyConsumer& onOk) {
  if (aborted_) Fail(ERROR_WINHTTP_OPERATION_CANCELLED);
  UniqueHInternet request(WinHttpOpenRequest(
      connection_.Get(), L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES,
      WINHTTP_FLAG_ESCAPE_DISABLE | (address_.secure ? WINHTTP_FLAG_SECURE : 0)));
  if (!request) Fail(GetLastError());
  // An answer read as it arrives may come in chunks, and WinHTTP under Wine
  // leaves the end of a chunked answer unread on the socket it keeps, so its
  // next request there fails: such a request gets a socket of its own.
  if (onOk) {
    DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
  }
  // The answers carry the server's own error texts; no redirects are expected.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.Get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  // Waiting for the answer's headers has a time-out of its own.
  DWORD wait = static_cast<DWORD>(timeouts_.receiveMs);
  WinHttpSetOption(request.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);
  if (!WinHttpSendRequest(request.Get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                          const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                          static_cast<DWORD>(body.size()), 0))
    Fail(GetLastError());
  if (!WinHttpReceiveResponse(request.Get(), nullptr)) Fail(GetLastError());

  HttpResponse response;
  DWORD size = sizeof response.status;
  if (!WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &response.status, &size,
                           WINHTTP_NO_HEADER_INDEX))
    Fail(GetLastError());
  response.retryAfterSeconds = RetryAfter(request.Get());
  // An answer that asks to come back later leaves its socket behind: the
  // next try goes on a new one.
  if (response.status == 503 || response.status == 429) {
    DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
  }
  if (response.status == 200 && onOk) {
    AnswerReader reader(*this, request.Get());
    try {
      onOk(reader);
    } catch (const EBodyCutShort&) {
      Fail(ERROR_WINHTTP_CONNECTION_ERROR);
    }
    reader.Drain();
  } else {
    response.body = ReadBody(request.Get());
  }
  return response;
}

int HttpClient::RetryAfter(void* request) const {
  wchar_t value[64];
  DWORD size = sizeof value;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, L"Retry-After", value, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return -1;
  std::string text;
  for (DWORD i = 0; i < size / sizeof(wchar_t); ++i)
    text += value[i] < 128 ? static_cast<char>(value[i]) : '?';
  return RetryAfterSeconds(text);
}

// Reads the whole answer: only a fully read answer leaves the socket reusable.
std::string HttpClient::ReadBody(void* request) const {
  AnswerReader reader(*this, request);
  constexpr size_t kChunk = 64 * 1024;
  std::string body;
  // Room for the whole body and the last, empty read.
  if (reader.Length() >= 0) body.reserve(static_cast<size_t>(reader.Length()) + kChunk);
  for (;;) {
    size_t used = body.size();
    body.resize(used + kChunk);
    size_t read = reader.Read(body.data() + used, kChunk);
    body.resize(used + read);
    if (read == 0) return body;
  }
}

}  // namespace remote
