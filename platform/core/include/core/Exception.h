#pragma once
// Errors of the class library: every one carries the text shown to the user.
// Kinds mirror what callers distinguish (conversion, input/output, database,
// server call, arithmetic); code that only shows an error catches Exception.
#include <exception>
#include <string>
#include <string_view>

#include "core/Export.h"

namespace core {

class CORE_API Exception : public std::exception {
public:
  explicit Exception(std::wstring message);
  const std::wstring& Message() const noexcept { return message_; }
  // UTF-8 form, for std::exception users and logs.
  const char* what() const noexcept override { return utf8_.c_str(); }

private:
  std::wstring message_;
  std::string utf8_;
};

#define CORE_EXCEPTION_KIND(Name) \
  class Name : public Exception { \
  public:                         \
    using Exception::Exception;   \
  }

CORE_EXCEPTION_KIND(EConvertError);   // text that is not a number or a date
CORE_EXCEPTION_KIND(EInOutError);     // files
CORE_EXCEPTION_KIND(EDatabaseError);  // datasets and fields
CORE_EXCEPTION_KIND(EOleError);       // late-bound calls and variants
CORE_EXCEPTION_KIND(EZeroDivide);     // floating-point division by zero
CORE_EXCEPTION_KIND(EOutOfRange);     // a control property outside its range
CORE_EXCEPTION_KIND(ERemoteError);    // the application server or its transport
CORE_EXCEPTION_KIND(EWin32Error);     // a failed system call

#undef CORE_EXCEPTION_KIND

// A call to the server that its caller gave up waiting for (the user stopped
// the run, or the connection went meanwhile): no failure of the server's, so
// it is no ERemoteError, and whoever stopped it need not show it.
class ECallAbandoned : public Exception {
public:
  using Exception::Exception;
  ECallAbandoned() : Exception(L"Se abandonó la llamada al servidor") {}
};

// The text to show for any error: ours as it is, others from their UTF-8.
CORE_API std::wstring MessageOf(const std::exception& e);
// The same for the exception being handled, inside any catch block; `unknown`
// for one that is no std::exception.
CORE_API std::wstring CurrentMessage(std::wstring_view unknown);

}  // namespace core
