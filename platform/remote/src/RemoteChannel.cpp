#include "RemoteChannel.h"

#include <rapidjson/document.h>

#include <optional>
#include <utility>

#include "Base64.h"
#include "CallWaiter.h"
#include "ExchangeWorker.h"
#include "HttpClient.h"
#include "RetryBackoff.h"
#include "ServerAddress.h"
#include "TransportError.h"
#include "core/Exception.h"
#include "core/Text.h"

namespace remote {

namespace {

constexpr unsigned long kOk = 200;
constexpr unsigned long kUnauthorized = 401;
constexpr unsigned long kTooManyRequests = 429;
constexpr unsigned long kServiceUnavailable = 503;
constexpr DWORD kWorkerEndMs = 2000;     // how long a going channel waits for its exchanges
constexpr DWORD kThreadTeardownMs = 50;  // see ~RemoteChannel
constexpr size_t kIdleClients = 64;      // kept connections for requests sent ahead
constexpr DWORD kPauseSliceMs = 50;      // how soon an abandoned request's pause ends

// Percent-encodes one path segment (names may hold blanks or accents).
std::wstring EscapeSegment(std::wstring_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  for (unsigned char c : core::ToUtf8(segment)) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 15]);
    }
  }
  return out;
}

// "providers/SPrvdrInfoBase" -> "providers/SPrvdrInfoBase", each segment escaped.
std::wstring EscapeRoute(std::wstring_view route) {
  std::wstring out;
  size_t start = 0;
  for (;;) {
    size_t slash = route.find(L'/', start);
    out += EscapeSegment(route.substr(start, slash - start));
    if (slash == std::wstring_view::npos) return out;
    out += L'/';
    start = slash + 1;
  }
}

// Marks the channel busy for one call.
class BusyMark {
public:
  explicit BusyMark(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyMark() { busy_ = false; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

private:
  bool& busy_;
};

bool Passing(unsigned long status) {
  return status == kServiceUnavailable || status == kTooManyRequests;
}

// A request sent ahead, on its worker thread: tried again on the same
// client (WinHTTP takes a new socket for a failed one) while failures are
// passing, within the retry window; an aborted client ends the pauses.
HttpResponse RetriedOn(HttpClient& client, const std::wstring& path, const std::wstring& headers,
                       const std::string& body, int windowMs) {
  RetryBackoff backoff(windowMs);
  for (;;) {
    std::optional<unsigned long> pause;
    try {
      HttpResponse r = client.Post(path, headers, body);
      if (!Passing(r.status) || !(pause = backoff.Next(r.retryAfterSeconds))) return r;
    } catch (const ETransportError& e) {
      if (e.Transient() && !client.Aborted()) pause = backoff.Next(-1);
      if (!pause) throw;
    }
    const ULONGLONG end = GetTickCount64() + *pause;
    while (!client.Aborted() && GetTickCount64() < end) Sleep(kPauseSliceMs);
  }
}

}  // namespace

RemoteChannel::RemoteChannel(TargetSource source) : source_(std::move(source)) {}

// The exchanges still under way (abandoned ones) are aborted and given a
// moment to end; one that does not (a WinHTTP request, a connect under way)
// ends by itself later, holding what it uses (ExchangeWorker). The short
// pause once any exchange was waited for lets its pool callback return and
// give this library back: a process that exits before that may die inside
// Wine.
RemoteChannel::~RemoteChannel() {
  ForgetEndedWorkers();
  if (workers_.empty()) return;
  for (Worker& w : workers_)
    if (w.client) w.client->Abort();
  const ULONGLONG end = GetTickCount64() + kWorkerEndMs;
  for (Worker& w : workers_) {
    const ULONGLONG now = GetTickCount64();
    w.ending.Wait(now >= end ? 0 : static_cast<DWORD>(end - now));
  }
  Sleep(kThreadTeardownMs);
}

void RemoteChannel::Reset() {
  token_.clear();
  client_.reset();
  idle_.clear();
}

void RemoteChannel::Close() {
  closed_ = true;
  source_ = nullptr;
  cancel_ = nullptr;
}

bool RemoteChannel::ShouldStop() const {
  if (closed_) return true;
  std::function<bool()> cancel = cancel_;  // the question may free the connection
  return cancel && cancel();
}

std::string RemoteChannel::Call(std::wstring_view route, std::string_view body,
                                const BodyConsumer& onOk, Wait wait) {
  if (closed_)
    throw core::ERemoteError(L"La conexión con el servidor de aplicaciones ya no existe");
  if (busy_) throw core::ERemoteError(L"Hay otra llamada al servidor en curso");
  BusyMark busy(busy_);
  pumping_ = wait == Wait::Pumping && !onOk;
  CallWaiter waiter(pumping_, [this] { return ShouldStop(); });
  waiter_ = &waiter;
  struct Forget {
    CallWaiter*& waiter;
    ~Forget() { waiter = nullptr; }
  } forget{waiter_};
  if (token_.empty()) ReadTarget();
  HttpResponse r = Retried(route, body, onOk);
  if (r.status != kOk) RaiseServerError(r);
  return std::move(r.body);
}

// Tries until an answer that is no passing refusal comes, or the window is
// spent; each new try goes on a new client (a new socket). A streamed answer
// cut midway is asked for again whole: its consumer starts anew with the
// new answer (a dataset drops the rows it had read).
HttpResponse RemoteChannel::Retried(std::wstring_view route, std::string_view body,
                                    const BodyConsumer& onOk) {
  RetryBackoff backoff(target_.timeouts.retryWindowMs);
  for (;;) {
    std::optional<unsigned long> pause;
    try {
      HttpResponse r = Attempt(route, body, onOk);
      if (!Passing(r.status) || !(pause = backoff.Next(r.retryAfterSeconds))) return r;
    } catch (const ETransportError& e) {
      if (e.Transient()) pause = backoff.Next(-1);
      if (!pause) {
        client_.reset();
        throw;
      }
    }
    client_.reset();
    waiter_->Wait(nullptr, *pause);
  }
}

// Reads the target at the first request (and after a failed sign-on), so that
// the sign-on globals are read when they are known.
void RemoteChannel::ReadTarget() {
  target_ = source_();
  ServerAddress address = ParseServerAddress(target_.settings.protocol, target_.settings.server);
  if (target_.serverName.empty())
    throw core::ERemoteError(L"La conexión no indica el nombre del servidor de aplicaciones");
  address_ = std::move(address);
  client_.reset();  // made anew for this target and its time-outs
  idle_.clear();
}

std::shared_ptr<HttpClient> RemoteChannel::Client() {
  if (!client_) client_ = std::make_shared<HttpClient>(address_, target_.timeouts);
  return client_;
}

// One try: signed on (again after an expired token), the request. A failed
// sign-on's answer is the try's answer.
HttpResponse RemoteChannel::Attempt(std::wstring_view route, std::string_view body,
                                    const BodyConsumer& onOk) {
  if (token_.empty()) {
    HttpResponse s = SignOn();
    if (s.status != kOk) return s;
  }
  HttpResponse r = Send(route, L"Bearer " + token_, body, onOk);
  if (r.status == kUnauthorized) {  // the token has expired: sign on again, once
    token_.clear();
    HttpResponse s = SignOn();
    if (s.status != kOk) return s;
    r = Send(route, L"Bearer " + token_, body, onOk);
  }
  return r;
}

HttpResponse RemoteChannel::SignOn() {
  std::string credentials = core::ToUtf8(target_.settings.user + L":" + target_.settings.password);
  std::string basic = Base64(credentials);
  HttpResponse r = Send(L"session", L"Basic " + core::FromUtf8(basic), {}, nullptr);
  if (r.status != kOk) return r;
  rapidjson::Document doc;
  doc.Parse(r.body.c_str(), r.body.size());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("token") ||
      !doc["token"].IsString() || doc["token"].GetStringLength() == 0)
    throw core::ERemoteError(L"El servidor de aplicaciones " + address_.Display() +
                             L" no entregó un token al iniciar la sesión");
  token_ = core::FromUtf8({doc["token"].GetString(), doc["token"].GetStringLength()});
  return r;
}

std::shared_ptr<HttpClient> RemoteChannel::LendClient() {
  if (idle_.empty()) return std::make_shared<HttpClient>(address_, target_.timeouts);
  std::shared_ptr<HttpClient> client = std::move(idle_.back());
  idle_.pop_back();
  return client;
}

std::wstring RemoteChannel::PathOf(std::wstring_view route) const {
  return L"/" + EscapeSegment(target_.serverName) + L"/" + EscapeRoute(route);
}

std::unique_ptr<ExchangeWorker> RemoteChannel::Start(std::wstring_view route,
                                                     std::string_view body) {
  if (closed_ || token_.empty()) return nullptr;
  std::shared_ptr<HttpClient> client = LendClient();
  auto worker = std::make_unique<ExchangeWorker>(
      client, [client, path = PathOf(route), headers = Headers(L"Bearer " + token_),
               body = std::string(body), window = target_.timeouts.retryWindowMs] {
        return RetriedOn(*client, path, headers, body, window);
      });
  ForgetEndedWorkers();
  workers_.push_back({worker->Watch(), client});
  return worker;
}

std::string RemoteChannel::Finish(ExchangeWorker& worker, std::wstring_view route,
                                  std::string_view body, const std::function<bool()>& giveUp) {
  if (closed_)
    throw core::ERemoteError(L"La conexión con el servidor de aplicaciones ya no existe");
  if (busy_) throw core::ERemoteError(L"Hay otra llamada al servidor en curso");
  HttpResponse r;
  {
    BusyMark busy(busy_);
    CallWaiter waiter(true,
                      giveUp ? giveUp : std::function<bool()>([this] { return ShouldStop(); }));
    r = worker.Await(waiter);
  }
  if (r.status == kUnauthorized) {  // the token expired meanwhile: the ordinary way signs on again
    token_.clear();
    return Call(route, body, nullptr, Wait::Pumping);
  }
  if (r.status != kOk) RaiseServerError(r);
  if (idle_.size() < kIdleClients) idle_.push_back(worker.Client());
  return std::move(r.body);
}

HttpResponse RemoteChannel::Send(std::wstring_view route, const std::wstring& authorization,
                                 std::string_view body, const BodyConsumer& onOk) {
  std::wstring path = PathOf(route);
  if (pumping_) return SendOnWorker(std::move(path), Headers(authorization), body);
  return Client()->Post(path, Headers(authorization), body, onOk);
}

// The worker owns copies of everything it sends, and the client.
HttpResponse RemoteChannel::SendOnWorker(std::wstring path, std::wstring headers,
                                         std::string_view body) {
  std::shared_ptr<HttpClient> client = Client();
  ExchangeWorker worker(client,
                        [client, path = std::move(path), headers = std::move(headers),
                         body = std::string(body)] { return client->Post(path, headers, body); });
  ForgetEndedWorkers();
  workers_.push_back({worker.Watch(), client});
  try {
    return worker.Await(*waiter_);
  } catch (...) {
    client_.reset();  // an abandoned exchange may still use its client: the next gets another
    throw;
  }
}

// Keeps only exchanges that may still run, and never a client longer than its exchange.
void RemoteChannel::ForgetEndedWorkers() {
  std::erase_if(workers_, [](const Worker& w) { return w.ending.Ended(); });
}

std::wstring RemoteChannel::Headers(const std::wstring& authorization) const {
  std::wstring h = L"Authorization: " + authorization + L"\r\n";
  h += L"Content-Type: application/json; charset=utf-8\r\n";
  h += L"X-Server-Guid: " + target_.serverGuid + L"\r\n";
  if (!core::Trim(target_.settings.alias).empty())
    h += L"X-Alias: " + target_.settings.alias + L"\r\n";
  h += L"X-Company: " + core::Trim(target_.settings.company) + L"\r\n";
  return h;
}

// An error answer's {"error"} text, exactly; the status only when there is none.
void RemoteChannel::RaiseServerError(const HttpResponse& response) const {
  rapidjson::Document doc;
  doc.Parse(response.body.c_str(), response.body.size());
  if (!doc.HasParseError() && doc.IsObject() && doc.HasMember("error") && doc["error"].IsString())
    throw core::ERemoteError(
        core::FromUtf8({doc["error"].GetString(), doc["error"].GetStringLength()}));
  throw core::ERemoteError(L"El servidor de aplicaciones " + address_.Display() +
                           L" respondió con el estado " + std::to_wstring(response.status) +
                           L" sin texto de error");
}

}  // namespace remote
