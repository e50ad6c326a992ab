#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace appserver {

// The PROXY protocol header a load balancer puts before a connection's own
// bytes (versions 1, text, and 2, binary) to tell the server whose
// connection it passes on.
enum class ProxyState {
    incomplete,  // a valid start: more bytes are needed
    invalid,
    complete,
};

struct ProxyHeader {
    ProxyState state = ProxyState::incomplete;
    std::size_t length = 0;             // the bytes it takes, once complete
    std::optional<std::string> source;  // the client's address; none for LOCAL or UNKNOWN (the peer's then)
    std::string fault;                  // why it is invalid, for the log
};

// Longest header accepted: a version 2 header may carry up to 64 KiB of
// extensions, but a balancer sends a few dozen bytes.
inline constexpr std::size_t maxProxyHeaderBytes = 1024;

// Reads the header at the start of `bytes`, which may hold more after it.
ProxyHeader parseProxyHeader(std::string_view bytes);

// Whether `bytes` start with one of the two headers' signatures: `partial`
// while they are a proper prefix of one and too short to tell.
enum class ProxySignature { none, partial, present };
ProxySignature proxySignature(std::string_view bytes);

}  // namespace appserver
