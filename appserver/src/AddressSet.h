#pragma once
#include <boost/asio/ip/address.hpp>
#include <string>
#include <vector>

namespace appserver {

// A set of client addresses named by single addresses and CIDR blocks,
// IPv4 and IPv6 ("127.0.0.1", "10.0.0.0/8", "::1", "fd00::/8"). An IPv4
// address mapped into IPv6 is matched as the IPv4 address it carries.
class AddressSet {
public:
    AddressSet() = default;
    // Throws std::invalid_argument naming the first entry that is neither.
    explicit AddressSet(const std::vector<std::string>& entries);

    bool empty() const { return blocks_.empty(); }
    bool contains(const boost::asio::ip::address& address) const;
    // False for a text that is no address.
    bool contains(const std::string& address) const;

private:
    struct Block {
        boost::asio::ip::address base;
        unsigned prefix = 0;
    };
    std::vector<Block> blocks_;
};

}  // namespace appserver
