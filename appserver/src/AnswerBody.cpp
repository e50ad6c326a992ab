#include "AnswerBody.h"

#include <spdlog/spdlog.h>

#include <boost/system/errc.hpp>

namespace appserver {

namespace {

// A piece is sent once it holds this much; a stream's own pieces may be
// smaller, and are gathered up to it so that chunks are not tiny.
constexpr std::size_t pieceBytes = 64 * 1024;

}  // namespace

boost::optional<std::pair<AnswerBody::writer::const_buffers_type, bool>> AnswerBody::writer::get(
    boost::beast::error_code& ec) {
    ec = {};
    if (done_) return boost::none;
    AnswerStream* stream = body_.streamed();
    if (!stream) {
        done_ = true;
        return {{boost::asio::buffer(body_.text()), false}};
    }
    piece_.clear();
    bool more = true;
    try {
        while (more && piece_.size() < pieceBytes) more = stream->next(piece_);
    } catch (const std::exception& e) {
        spdlog::error("Respuesta cortada a medio enviar: {}", e.what());
        ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
        return boost::none;
    } catch (...) {  // nothing may leave a pool thread's asynchronous operation
        spdlog::error("Respuesta cortada a medio enviar por un error desconocido");
        ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
        return boost::none;
    }
    done_ = !more;
    if (piece_.empty()) return boost::none;
    return {{boost::asio::buffer(piece_), more}};
}

}  // namespace appserver
