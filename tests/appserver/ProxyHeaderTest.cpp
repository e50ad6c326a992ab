// The PROXY header parser and the address sets, on the bytes themselves:
// where a header ends, what it names, and the starts that are no header.
#include <gtest/gtest.h>

#include "AddressSet.h"
#include "Metrics.h"
#include "ProxyBytes.h"
#include "ProxyHeader.h"

using namespace appserver;
using apptest::proxyV1;
using apptest::proxyV2Tcp;

TEST(ProxyHeaderTest, EveryPrefixOfAValidHeaderIsIncompleteAndTheWholeEndsWhereItSays) {
    for (const std::string& header :
         {proxyV1("TCP4", "203.0.113.7", "127.0.0.1"), proxyV1("TCP6", "::1", "::1"), std::string("PROXY UNKNOWN\r\n"),
          proxyV2Tcp("198.51.100.9"), proxyV2Tcp("2001:db8::9", "\x04\x00\x01\x00"), apptest::proxyV2Local()}) {
        // n starts at 0, so an empty buffer counts as incomplete too, and the loop stops one byte
        // short of the whole header.
        for (std::size_t n = 0; n < header.size(); ++n)
            EXPECT_EQ(parseProxyHeader(header.substr(0, n)).state, ProxyState::incomplete) << header << " " << n;
        // The request bytes after the header check that length is counted to the header's end and
        // not to the end of the buffer.
        const ProxyHeader whole = parseProxyHeader(header + "GET / HTTP/1.1\r\n");
        EXPECT_EQ(whole.state, ProxyState::complete) << header;
        EXPECT_EQ(whole.length, header.size()) << header;
    }
}

TEST(ProxyHeaderTest, TheSignatureTellsAHeaderFromOtherBytes) {
    // Bytes that agree with a signature as far as they go are partial, the empty string included;
    // the first byte that differs makes them none. The case CR LF CR LF GET fails at its fifth
    // byte, where the v2 signature has a zero.
    const struct {
        std::string bytes;
        ProxySignature expected;
    } cases[] = {
        {"", ProxySignature::partial},         {"PROX", ProxySignature::partial},
        {"PROXY ", ProxySignature::present},   {"POST /", ProxySignature::none},
        {"\r\n\r\n", ProxySignature::partial}, {std::string("\r\n\r\n\0\r\nQUIT\n", 12), ProxySignature::present},
        {"\r\n\r\nGET", ProxySignature::none}, {"\x16\x03\x01", ProxySignature::none},
    };
    for (const auto& c : cases) EXPECT_EQ(proxySignature(c.bytes), c.expected) << c.bytes;
}

TEST(AddressSetTest, AddressesAndBlocksOfBothFamilies) {
    const AddressSet set({"127.0.0.1", "10.0.0.0/8", "192.168.1.128/25", "::1", "fd00::/8", "0.0.0.0/0"});
    const AddressSet narrow({"10.0.0.0/8", "192.168.1.128/25", "fd00::/8"});
    EXPECT_TRUE(set.contains(std::string("8.8.8.8")));  // 0.0.0.0/0
    const struct {
        const char* address;
        bool in;
    } cases[] = {
        {"10.1.2.3", true}, {"11.0.0.1", false}, {"192.168.1.200", true},   {"192.168.1.100", false},
        {"fd12::1", true},  {"fe80::1", false},  {"::ffff:10.9.9.9", true}, {"no es una dirección", false},
    };
    for (const auto& c : cases) EXPECT_EQ(narrow.contains(std::string(c.address)), c.in) << c.address;
    // A prefix length may reach 32 for IPv4 and 128 for IPv6. A bad entry throws while the set is
    // being built.
    for (const char* bad : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "300.1.1.1", "localhost"})
        EXPECT_THROW(AddressSet({bad}), std::invalid_argument) << bad;
}

TEST(MetricsTextTest, LabelValuesAreEscapedAsTheTextFormatSays) {
    EXPECT_EQ(escapeLabelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
    Metrics metrics;
    metrics.record("Generic:\"x\"", 200, std::chrono::milliseconds(3));
    EXPECT_NE(metrics.render({}).find("appserver_requests_total{route=\"Generic:\\\"x\\\"\",status=\"200\"} 1\n"),
              std::string::npos);
}
