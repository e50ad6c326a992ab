#pragma once
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "AnswerStream.h"

namespace appserver {

// The body of every answer: a text made whole (errors, methods, sign-on) or
// a stream written piece by piece as it is sent (a provider's rows).
struct AnswerBody {
    class value_type {
    public:
        value_type() = default;
        value_type& operator=(std::string text) {
            text_ = std::move(text);
            stream_.reset();
            return *this;
        }
        void stream(std::unique_ptr<AnswerStream> stream) {
            text_.clear();
            stream_ = std::move(stream);
        }
        const std::string& text() const { return text_; }
        AnswerStream* streamed() const { return stream_.get(); }

    private:
        std::string text_;
        std::unique_ptr<AnswerStream> stream_;
    };

    // A whole text has a length; a stream goes out in chunks instead.
    static std::uint64_t size(const value_type& body) { return body.text().size(); }

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

        void init(boost::beast::error_code& ec) { ec = {}; }
        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec);

    private:
        const value_type& body_;
        std::string piece_;
        bool done_ = false;
    };
};

}  // namespace appserver
