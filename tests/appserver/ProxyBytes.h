#pragma once
#include <boost/asio/ip/address.hpp>
#include <string>

namespace apptest {

// PROXY protocol headers as a balancer sends them before a connection's
// own bytes.
inline std::string proxyV1(const std::string& protocol, const std::string& source, const std::string& destination) {
    return "PROXY " + protocol + " " + source + " " + destination + " 40000 8211\r\n";
}

inline std::string proxyV2(unsigned char versionCommand, unsigned char family, const std::string& block) {
    std::string h("\r\n\r\n\0\r\nQUIT\n", 12);
    h += static_cast<char>(versionCommand);
    h += static_cast<char>(family);
    h += static_cast<char>(block.size() >> 8);
    h += static_cast<char>(block.size() & 0xFF);
    return h + block;
}

// The address block of a TCP connection from `source` (IPv4 or IPv6) to
// the same family's loopback, ports included; `extra` follows it (TLVs).
inline std::string proxyV2Tcp(const std::string& source, const std::string& extra = "") {
    const auto address = boost::asio::ip::make_address(source);
    std::string block;
    auto append = [&block](const auto& bytes) {
        block.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    if (address.is_v4()) {
        append(address.to_v4().to_bytes());
        append(boost::asio::ip::address_v4::loopback().to_bytes());
    } else {
        append(address.to_v6().to_bytes());
        append(boost::asio::ip::address_v6::loopback().to_bytes());
    }
    block += std::string("\x9c\x40\x20\x13", 4);  // ports 40000 and 8211
    return proxyV2(0x21, address.is_v4() ? 0x11 : 0x21, block + extra);
}

inline std::string proxyV2Local() { return proxyV2(0x20, 0x00, ""); }

}  // namespace apptest
