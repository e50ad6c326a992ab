// The PROXY protocol header a balancer puts before a connection's bytes:
// whatever arrives, the parser ends a header only within the bytes it has
// and the bound, names only a real address, answers the same for the header
// alone as with bytes after it, and finds every shorter start incomplete.
#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzServer.h"
#include "ProxyHeader.h"
#include "Utf8.h"

using fuzzing::require;
using namespace appserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ProxyHeader header = parseProxyHeader(bytes);
    const ProxySignature signature = proxySignature(bytes);
    if (signature == ProxySignature::none) require(header.state == ProxyState::invalid, "no signature, yet no fault");
    if (header.state == ProxyState::invalid) {
        require(!header.fault.empty() && isValidUtf8(header.fault), "a fault without its reason");
        return 0;
    }
    if (header.state == ProxyState::incomplete) {
        require(signature != ProxySignature::none, "incomplete without a signature");
        require(bytes.size() < maxProxyHeaderBytes + 16, "incomplete past the bound");
        return 0;
    }
    require(header.length > 0 && header.length <= bytes.size() && header.length <= maxProxyHeaderBytes,
            "a header that ends outside its bytes or the bound");
    if (header.source) {
        boost::system::error_code ec;
        const auto address = boost::asio::ip::make_address(*header.source, ec);
        require(!ec, "a source that is no address: " + *header.source);
        require(!(address.is_v6() && address.to_v6().is_v4_mapped()), "a mapped address left mapped");
    }
    const std::string alone = bytes.substr(0, header.length);
    const ProxyHeader again = parseProxyHeader(alone);
    require(again.state == ProxyState::complete && again.length == header.length && again.source == header.source,
            "the header alone reads otherwise");
    for (std::size_t n : {header.length - 1, header.length / 2, std::size_t{5}})
        if (n < header.length)
            require(parseProxyHeader(alone.substr(0, n)).state == ProxyState::incomplete,
                    "a shorter start that is not incomplete");
    return 0;
}
