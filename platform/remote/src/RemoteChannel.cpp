#include "RemoteChannel.h"

#include <rapidjson/document.h>

#include <utility>

#include "Base64.h"
#include "HttpClient.h"
#include "ServerAddress.h"
#include "core/Exception.h"
#include "core/Text.h"

namespace remote {

namespace {

constexpr unsigned long kOk = 200;
constexpr unsigned long kUnauthorized = 401;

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

}  // namespace

RemoteChannel::RemoteChannel(TargetSource source, Timeouts timeouts)
    : source_(std::move(source)), timeouts_(timeouts) {}

RemoteChannel::~RemoteChannel() = default;

void RemoteChannel::Reset() {
  token_.clear();
  client_.reset();
}

std::string RemoteChannel::Call(std::wstring_view route, std::string_view body,
                                const BodyConsumer& onOk) {
  EnsureSignedOn();
  HttpResponse r = Send(route, L"Bearer " + token_, body, onOk);
  if (r.status == kUnauthorized) {  // the token has expired: sign on again, once
    token_.clear();
    SignOn();
    r = Send(route, L"Bearer " + token_, body, onOk);
  }
  if (r.status != kOk) RaiseServerError(r);
  return std::move(r.body);
}

// Reads the target at the first request (and after a failed sign-on), so that
// the sign-on globals are read when they are known.
void RemoteChannel::EnsureSignedOn() {
  if (!token_.empty()) return;
  target_ = source_();
  ServerAddress address = ParseServerAddress(target_.settings.protocol, target_.settings.server);
  if (target_.serverName.empty())
    throw core::ERemoteError(L"La conexión no indica el nombre del servidor de aplicaciones");
  if (!client_ || !(client_->Address() == address))
    client_ = std::make_unique<HttpClient>(std::move(address), timeouts_);
  SignOn();
}

void RemoteChannel::SignOn() {
  std::string credentials = core::ToUtf8(target_.settings.user + L":" + target_.settings.password);
  std::string basic = Base64(credentials);
  HttpResponse r = Send(L"session", L"Basic " + core::FromUtf8(basic), {});
  if (r.status != kOk) RaiseServerError(r);
  rapidjson::Document doc;
  doc.Parse(r.body.c_str(), r.body.size());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("token") ||
      !doc["token"].IsString() || doc["token"].GetStringLength() == 0)
    throw core::ERemoteError(L"El servidor de aplicaciones " + client_->Address().Display() +
                             L" no entregó un token al iniciar la sesión");
  token_ = core::FromUtf8({doc["token"].GetString(), doc["token"].GetStringLength()});
}

HttpResponse RemoteChannel::Send(std::wstring_view route, const std::wstring& authorization,
                                 std::string_view body, const BodyConsumer& onOk) {
  std::wstring path = L"/" + EscapeSegment(target_.serverName) + L"/" + EscapeRoute(route);
  return client_->Post(path, Headers(authorization), body, onOk);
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
  throw core::ERemoteError(L"El servidor de aplicaciones " + client_->Address().Display() +
                           L" respondió con el estado " + std::to_wstring(response.status) +
                           L" sin texto de error");
}

}  // namespace remote
