#include "remote/Connection.h"

#include <utility>

#include "RemoteChannel.h"
#include "ServerObject.h"

namespace remote {

Connection::Connection(core::Component* owner)
    : core::Component(owner),
      channel_(std::make_shared<RemoteChannel>(
          [this] {
            return ChannelTarget{Settings(), ServerGUID, ServerName};
          },
          timeouts_)) {}

// The channel goes with the connection; server objects still held by someone
// then answer that the connection no longer exists.
Connection::~Connection() = default;

ConnectionSettings Connection::Settings() const { return settings_; }

void Connection::SetSettings(ConnectionSettings settings) { settings_ = std::move(settings); }

void Connection::SetTimeouts(Timeouts timeouts) {
  timeouts_ = timeouts;
  channel_->SetTimeouts(timeouts);
}

ComPtr<IDispatch> Connection::AppServer() {
  return ComPtr<IDispatch>::Attach(new ServerObject(channel_));
}

std::string Connection::CallProvider(std::wstring_view provider, std::string_view requestJson) {
  return channel_->Call(L"providers/" + std::wstring(provider), requestJson);
}

void Connection::CallProvider(std::wstring_view provider, std::string_view requestJson,
                              const BodyConsumer& onAnswer) {
  channel_->Call(L"providers/" + std::wstring(provider), requestJson, onAnswer);
}

std::string Connection::CallMethod(std::wstring_view method, std::string_view requestJson) {
  return channel_->Call(L"methods/" + std::wstring(method), requestJson);
}

void Connection::Disconnect() { channel_->Reset(); }

bool Connection::Connected() const { return channel_->SignedOn(); }

}  // namespace remote
