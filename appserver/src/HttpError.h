#pragma once
#include <stdexcept>
#include <string>

namespace appserver {

// A failure that a route answers with its own HTTP status and the text
// {"error": text}; anything else that escapes a route is a 500.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string& text);
    int status() const noexcept { return status_; }

private:
    int status_;
};

[[noreturn]] void badRequest(const std::string& text);
[[noreturn]] void unauthorized(const std::string& text);
[[noreturn]] void forbidden(const std::string& text);
[[noreturn]] void notFound(const std::string& text);

}  // namespace appserver
