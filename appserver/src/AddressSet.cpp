/*
 * Parses address and CIDR texts into blocks and tells whether a given address falls in one of
 * them. The constructor and the lookup both pass addresses through unmapped, so an IPv4-mapped
 * IPv6 address meets the IPv4 blocks. Blocks are tried in the order given, and samePrefix compares
 * only the leading bits.
 */
#include "AddressSet.h"

#include <stdexcept>

namespace appserver {
namespace ip = boost::asio::ip;

namespace {

ip::address unmapped(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return address;
}

template <typename Bytes>
bool samePrefix(const Bytes& a, const Bytes& b, unsigned prefix) {
    // Each round takes up to 8 bits off the prefix: 12 compares the first byte under 0xFF and the
    // second under 0xF0, then stops. A prefix of 0 compares nothing, so it matches any address of
    // the same family.
    for (std::size_t i = 0; i < a.size() && prefix > 0; ++i, prefix = prefix >= 8 ? prefix - 8 : 0) {
        const unsigned bits = std::min(prefix, 8u);
        const auto mask = static_cast<unsigned char>(0xFF << (8 - bits));
        if ((a[i] & mask) != (b[i] & mask)) return false;
    }
    return true;
}

}  // namespace

AddressSet::AddressSet(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        const auto slash = entry.find('/');
        boost::system::error_code ec;
        Block block{unmapped(ip::make_address(entry.substr(0, slash), ec)), 0};
        if (ec) throw std::invalid_argument("Dirección no válida: " + entry);
        const unsigned width = block.base.is_v4() ? 32 : 128;
        block.prefix = width;
        if (slash != std::string::npos) {
            const std::string bits = entry.substr(slash + 1);
            if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(bits) > width)
                throw std::invalid_argument("Bloque de direcciones no válido: " + entry);
            block.prefix = static_cast<unsigned>(std::stoul(bits));
        }
        blocks_.push_back(block);
    }
}

bool AddressSet::contains(const ip::address& given) const {
    const ip::address address = unmapped(given);
    for (const Block& block : blocks_) {
        if (block.base.is_v4() != address.is_v4()) continue;
        if (address.is_v4() ? samePrefix(block.base.to_v4().to_bytes(), address.to_v4().to_bytes(), block.prefix)
                            : samePrefix(block.base.to_v6().to_bytes(), address.to_v6().to_bytes(), block.prefix))
            return true;
    }
    return false;
}

bool AddressSet::contains(const std::string& text) const {
    boost::system::error_code ec;
    const ip::address address = ip::make_address(text, ec);
    return !ec && contains(address);
}

}  // namespace appserver
