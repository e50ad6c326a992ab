/*
 * Recognises and reads a PROXY header at the start of a connection's bytes. parseProxyHeader first
 * has proxySignature compare the start with both signatures, then hands a full match to parseV1 or
 * parseV2. Nothing is kept between calls: while the answer is incomplete, the caller comes back
 * with the same bytes and more behind them. A complete answer gives the length to skip and, where
 * the header names one, the client's address.
 */
#include "ProxyHeader.h"

#include <boost/asio/ip/address.hpp>
#include <cstdint>

namespace appserver {
namespace ip = boost::asio::ip;

namespace {

constexpr std::string_view v1Signature = "PROXY ";
// The length is given because the signature holds a NUL at index 4, where a string_view made from
// the bare literal would end.
constexpr std::string_view v2Signature{"\r\n\r\n\0\r\nQUIT\n", 12};
constexpr std::size_t v1MaxLine = 107;  // "PROXY" and the longest TCP6 line with its CRLF
// The 12 signature bytes, one for version and command, one for family and transport, and two for
// the length of what follows.
constexpr std::size_t v2Fixed = 16;

ProxyHeader invalid(std::string fault) {
    ProxyHeader h;
    h.state = ProxyState::invalid;
    h.fault = std::move(fault);
    return h;
}

ProxyHeader complete(std::size_t length, std::optional<std::string> source) {
    ProxyHeader h;
    h.state = ProxyState::complete;
    h.length = length;
    h.source = std::move(source);
    return h;
}

// An address mapped into IPv6 counts as the IPv4 address it carries, so
// that a client has one form whatever the balancer sent.
std::string addressText(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return ip::make_address_v4(ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

bool validPort(std::string_view text) {
    // At most five digits keeps the sum at 99999 or less, so it cannot overflow. "0" is accepted,
    // "080" is not.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

// The words of a line split at single spaces; an empty word is a fault.
bool splitWords(std::string_view line, std::string_view (&words)[6]) {
    std::size_t n = 0;
    while (n < 6) {
        const auto space = line.find(' ');
        // Without a space left, substr takes the rest of the line as the last word.
        words[n++] = line.substr(0, space);
        if (words[n - 1].empty()) return false;
        if (space == std::string_view::npos) return n == 6;
        line.remove_prefix(space + 1);
    }
    // Six words were read and a space still followed: a seventh word or a trailing blank.
    return false;
}

ProxyHeader parseV1(std::string_view bytes) {
    const auto end = bytes.find("\r\n");
    if (end == std::string_view::npos) {
        if (bytes.size() >= v1MaxLine) return invalid("cabecera PROXY v1 sin fin de línea en 107 bytes");
        // Without a CRLF yet, a line feed or a carriage return before the last byte is a broken one.
        const auto cr = bytes.find('\r');
        if (bytes.find('\n') != std::string_view::npos || (cr != std::string_view::npos && cr + 1 < bytes.size()))
            return invalid("cabecera PROXY v1 con un fin de línea mal formado");
        // The default state is incomplete. A carriage return as the very last byte also ends here,
        // since its line feed may still be on the way.
        return {};
    }
    // The limit includes the CRLF, so the line itself may have 105 bytes.
    if (end + 2 > v1MaxLine) return invalid("cabecera PROXY v1 de más de 107 bytes");
    const std::string_view line = bytes.substr(0, end);
    if (line.find_first_of("\r\n") != std::string_view::npos)
        return invalid("cabecera PROXY v1 con un fin de línea mal formado");
    // Whatever follows UNKNOWN is ignored; only the length counts.
    if (line == "PROXY UNKNOWN" || line.starts_with("PROXY UNKNOWN ")) return complete(end + 2, std::nullopt);
    std::string_view words[6];
    if (!splitWords(line, words)) return invalid("cabecera PROXY v1 mal formada");
    const bool v4 = words[1] == "TCP4";
    if (!v4 && words[1] != "TCP6") return invalid("cabecera PROXY v1 con un protocolo desconocido");
    // Two codes, because the second parse would overwrite the first one's failure.
    boost::system::error_code ec, ec2;
    const std::string source(words[2]), destination(words[3]);
    const ip::address from =
        v4 ? ip::address(ip::make_address_v4(source, ec)) : ip::address(ip::make_address_v6(source, ec));
    if (v4) ip::make_address_v4(destination, ec2);
    else ip::make_address_v6(destination, ec2);
    if (ec || ec2) return invalid("cabecera PROXY v1 con una dirección no válida");
    if (!validPort(words[4]) || !validPort(words[5])) return invalid("cabecera PROXY v1 con un puerto no válido");
    return complete(end + 2, addressText(from));
}

std::uint16_t bigEndian16(std::string_view b) {
    // The casts keep a byte of 0x80 or more from being extended as a negative number. Bytes 0x01
    // 0x2C give 300.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(b[0]) << 8) | static_cast<unsigned char>(b[1]));
}

ProxyHeader parseV2(std::string_view bytes) {
    if (bytes.size() < v2Fixed) return {};
    const auto versionCommand = static_cast<unsigned char>(bytes[12]);
    const auto family = static_cast<unsigned char>(bytes[13]);
    // The length field leaves out the 16 fixed bytes: 12 bytes of IPv4 addresses and ports make a
    // header of 28.
    const std::size_t length = v2Fixed + bigEndian16(bytes.substr(14, 2));
    // The high half is the version, the low half the command: 0x21 is version 2, command 1.
    if ((versionCommand >> 4) != 2) return invalid("cabecera PROXY v2 de una versión desconocida");
    const unsigned command = versionCommand & 0x0F;
    if (command > 1) return invalid("cabecera PROXY v2 con una orden desconocida");
    // Tested on the fixed part alone, so an oversized header is refused without waiting for its
    // bytes.
    if (length > maxProxyHeaderBytes)
        return invalid("cabecera PROXY v2 de más de " + std::to_string(maxProxyHeaderBytes) + " bytes");
    const unsigned addressFamily = family >> 4, transport = family & 0x0F;
    if (addressFamily > 3 || transport > 2) return invalid("cabecera PROXY v2 con una familia desconocida");
    if (transport == 2) return invalid("cabecera PROXY v2 de datagramas en una conexión TCP");
    // The addresses' block must hold the family's addresses even for LOCAL,
    // which ignores them.
    static constexpr std::size_t blockSize[] = {0, 12, 36, 216};
    // length is at least v2Fixed, so the subtraction cannot wrap.
    if (length - v2Fixed < blockSize[addressFamily]) return invalid("cabecera PROXY v2 más corta que sus direcciones");
    // Waits for the rest only now, so the faults above are reported as soon as 16 bytes are in.
    if (bytes.size() < length) return {};
    // LOCAL, an unspecified family and Unix sockets carry no IP address to report.
    if (command == 0 || addressFamily == 0 || addressFamily == 3) return complete(length, std::nullopt);
    if (addressFamily == 1) {
        ip::address_v4::bytes_type raw;
        // The source address opens the block; the destination and the ports after it are not read.
        for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(bytes[v2Fixed + i]);
        return complete(length, addressText(ip::address_v4(raw)));
    }
    ip::address_v6::bytes_type raw;
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(bytes[v2Fixed + i]);
    return complete(length, addressText(ip::address_v6(raw)));
}

// Compares only as far as the shorter one goes, so empty input matches.
bool startsLike(std::string_view bytes, std::string_view signature) {
    const std::size_t n = std::min(bytes.size(), signature.size());
    return bytes.substr(0, n) == signature.substr(0, n);
}

}  // namespace

// The signatures differ in their first byte, so input that is not empty can match only one of
// them. Empty input matches the first and counts as partial.
ProxySignature proxySignature(std::string_view bytes) {
    for (std::string_view signature : {v1Signature, v2Signature}) {
        if (!startsLike(bytes, signature)) continue;
        return bytes.size() >= signature.size() ? ProxySignature::present : ProxySignature::partial;
    }
    return ProxySignature::none;
}

ProxyHeader parseProxyHeader(std::string_view bytes) {
    switch (proxySignature(bytes)) {
        case ProxySignature::none: return invalid("la conexión no empieza con una cabecera PROXY");
        case ProxySignature::partial: return {};
        case ProxySignature::present: break;
    }
    return startsLike(bytes, v1Signature) ? parseV1(bytes) : parseV2(bytes);
}

}  // namespace appserver
