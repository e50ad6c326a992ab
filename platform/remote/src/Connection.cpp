#include "remote/Connection.h"

#include <utility>

#include "MethodJson.h"
#include "RemoteChannel.h"
#include "ServerObject.h"
#include "remote/PendingCall.h"

namespace remote {

Connection::Connection(core::Component* owner)
    : core::Component(owner), channel_(std::make_shared<RemoteChannel>([this] {
        return ChannelTarget{Settings(), ServerGUID, ServerName, SessionTimeouts()};
      })) {}

// The channel may outlive the connection: a call waiting while a dispatched
// message frees the connection holds it, and so may server objects still held
// by someone. Closed, it asks nothing of the connection any more: the waiting
// call is abandoned and later ones answer that the connection no longer
// exists.
Connection::~Connection() { channel_->Close(); }

ConnectionSettings Connection::Settings() const { return settings_; }

void Connection::SetSettings(ConnectionSettings settings) { settings_ = std::move(settings); }

void Connection::SetTimeouts(Timeouts timeouts) { timeouts_ = timeouts; }

Timeouts Connection::SessionTimeouts() const { return timeouts_; }

void Connection::SetCancel(std::function<bool()> cancel) { channel_->SetCancel(std::move(cancel)); }

ComPtr<IDispatch> Connection::AppServer() {
  return ComPtr<IDispatch>::Attach(new ServerObject(channel_));
}

// Each call holds the channel, which a message dispatched meanwhile may
// otherwise free with the connection.
std::string Connection::CallProvider(std::wstring_view provider, std::string_view requestJson) {
  std::shared_ptr<RemoteChannel> channel = channel_;
  return channel->Call(L"providers/" + std::wstring(provider), requestJson);
}

void Connection::CallProvider(std::wstring_view provider, std::string_view requestJson,
                              const BodyConsumer& onAnswer) {
  std::shared_ptr<RemoteChannel> channel = channel_;
  channel->Call(L"providers/" + std::wstring(provider), requestJson, onAnswer);
}

std::string Connection::CallMethod(std::wstring_view method, std::string_view requestJson) {
  std::shared_ptr<RemoteChannel> channel = channel_;
  return channel->Call(L"methods/" + std::wstring(method), requestJson, nullptr,
                       RemoteChannel::Wait::Pumping);
}

std::unique_ptr<PendingCall> Connection::StartMethod(std::wstring_view method,
                                                     std::initializer_list<const VARIANT*> args) {
  return std::make_unique<PendingCall>(channel_, std::wstring(method),
                                       MethodRequestBody({args.begin(), args.end()}), args.size());
}

void Connection::Disconnect() { channel_->Reset(); }

bool Connection::Connected() const { return channel_->SignedOn(); }

}  // namespace remote
