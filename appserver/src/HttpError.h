#pragma once
#include <stdexcept>
#include <string>

namespace appserver {

// A failure that a route answers with its own HTTP status and the text
// {"error": text}; anything else that escapes a route is a 500. The detail,
// when there is one, goes to the log only: the client sees the text.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string& text, std::string detail = {});
    int status() const noexcept { return status_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    int status_;
    std::string detail_;
};

[[noreturn]] void badRequest(const std::string& text, const std::string& detail = {});
[[noreturn]] void unauthorized(const std::string& text, const std::string& detail = {});
[[noreturn]] void forbidden(const std::string& text);
[[noreturn]] void notFound(const std::string& text);

}  // namespace appserver
