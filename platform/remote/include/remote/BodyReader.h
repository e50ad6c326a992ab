#pragma once
// The body of an answer read as it arrives, so that a large answer is never
// held whole: a reader takes it piece by piece.
#include <cstddef>
#include <functional>

namespace remote {

class BodyReader {
public:
  virtual ~BodyReader() = default;
  // Up to `size` bytes into `buffer`; 0 once the body has ended. A transport
  // failure raises ERemoteError.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Reads a 200 answer's body; an exception it raises leaves the request.
using BodyConsumer = std::function<void(BodyReader&)>;

}  // namespace remote
