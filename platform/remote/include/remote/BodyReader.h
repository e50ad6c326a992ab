#pragma once
// The body of an answer read as it arrives, so that a large answer is never
// held whole: a reader takes it piece by piece.
#include <cstddef>
#include <functional>

#include "core/Exception.h"

namespace remote {

class BodyReader {
public:
  virtual ~BodyReader() = default;
  // Up to `size` bytes into `buffer`; 0 once the body has ended. A transport
  // failure raises ERemoteError.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Whether the body's end is known to be its sender's (its length was
  // announced); false for a chunked body, whose early end may read as one.
  virtual bool EndCertain() const { return true; }
};

// Reads a 200 answer's body; an exception it raises leaves the request.
using BodyConsumer = std::function<void(BodyReader&)>;

// Raised by a consumer whose body, of an uncertain end, ended before its
// content did. WinHTTP under Wine reads a chunked answer whose connection
// closed midway as a shorter whole; the transport reports this as the
// broken connection it is.
class EBodyCutShort : public core::ERemoteError {
public:
  using ERemoteError::ERemoteError;
};

}  // namespace remote
