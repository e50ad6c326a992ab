#pragma once
// One command to the application server through its late-bound method
// "Generic": the request is a zero-based array of variants (the command name,
// then its arguments), the reply an array of variants that the server fills.
#include <oaidl.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "remote/UniqueVariant.h"

namespace remote {
class Connection;
class PendingCall;
}  // namespace remote

namespace module {

using RequestElement = std::variant<std::wstring, int32_t>;

class GenericReply {
public:
  GenericReply(int32_t status, remote::UniqueVariant reply)
      : status_(status), reply_(std::move(reply)) {}
  int32_t Status() const { return status_; }
  // Element i of the reply, converted as the variant conversion does; an
  // error names what is missing or cannot be converted.
  std::wstring Text(long index) const;
  bool Flag(long index) const;
  // Element i as text, or nothing when the reply is too short to have it
  // (a reply of an older server).
  std::optional<std::wstring> TextIfPresent(long index) const;

private:
  SAFEARRAY* Array() const;
  remote::UniqueVariant Element(long index, VARTYPE as, const wchar_t* what) const;

  int32_t status_;
  remote::UniqueVariant reply_;
};

// A command sent ahead of the moment its reply is needed, on a kept
// connection of its own (remote::PendingCall).
class PendingGeneric {
public:
  PendingGeneric(remote::Connection& connection, const std::vector<RequestElement>& request);
  ~PendingGeneric();
  PendingGeneric(const PendingGeneric&) = delete;
  PendingGeneric& operator=(const PendingGeneric&) = delete;
  // Waits for the reply (once; later calls give the same) and raises what
  // CallGeneric would have raised. giveUp as remote::PendingCall::Await.
  const GenericReply& Wait(const std::function<bool()>& giveUp = {});
  // The reply, waited for if need be; once.
  GenericReply Take();
  // Whether the command went out when it was started (else it goes at Wait).
  bool Sent() const;

private:
  std::unique_ptr<remote::PendingCall> call_;
  std::optional<GenericReply> reply_;
  std::exception_ptr failure_;
};

// Sends the request and waits for the reply; the call's result converted to
// a 32-bit integer is the status.
GenericReply CallGeneric(IDispatch& server, const std::vector<RequestElement>& request);

}  // namespace module
