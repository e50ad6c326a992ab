// The server's TLS as clients meet it: the TLS 1.2 suites a handshake can
// agree on, TLS 1.3 as the library has it, older versions refused, and a
// configuration whose TLS cannot be honoured refused at start.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <boost/asio/ssl.hpp>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "ChildProcess.h"
#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;
namespace fs = std::filesystem;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

const std::string program = APPSERVER_BINARY;

// What a handshake ended in, with both fields empty when it was refused. The table of offers
// relies on that by giving an empty suite for each offer it expects to fail.
struct Agreed {
    std::string version;  // empty: the server refused the handshake
    std::string cipher;
};

// A handshake of a client that offers only `ciphers` for TLS 1.2 and below,
// up to `maxVersion`. The client's own security floor is lowered so that
// only the server can be what refuses.
Agreed handshake(unsigned short port, int maxVersion, const std::string& ciphers) {
    net::ssl::context client(net::ssl::context::tls_client);
    client.set_verify_mode(net::ssl::verify_none);  // the test certificate is self-signed
    SSL_CTX* ctx = client.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, maxVersion);
    // The call succeeds when the library knows at least one suite in the list. Throwing otherwise
    // keeps a client that has nothing to offer from passing as a server that refused. Level 0 lets
    // the client offer old versions and suites that its library's default level may hold back.
    if (SSL_CTX_set_cipher_list(ctx, (ciphers + ":@SECLEVEL=0").c_str()) != 1)
        throw std::runtime_error("the client's library lacks " + ciphers);
    net::io_context ioc;
    net::ssl::stream<tcp::socket> stream(ioc, client);
    auto& socket = stream.lowest_layer();
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    runOrThrow(ioc, socket, [&](auto done) { socket.async_connect(endpoint, done); });
    const auto ec = runToEnd(
        ioc, socket, [&](auto done) { stream.async_handshake(net::ssl::stream_base::client, done); },
        std::chrono::seconds(30));
    // A timeout is thrown rather than returned as an empty result, since a server that stops
    // answering would otherwise satisfy the rows that expect a refusal.
    if (ec == net::error::timed_out) throw std::runtime_error("the handshake hung");
    if (ec) return {};
    // OpenSSL's own names, such as TLSv1.2 and ECDHE-RSA-AES128-GCM-SHA256, so the tests can
    // compare them with the strings they put in the cipher list.
    return {SSL_get_version(stream.native_handle()), SSL_get_cipher_name(stream.native_handle())};
}

TEST(TlsTest, Tls12AgreesOnlyOnEcdheWithAeadCiphers) {
    TestServer server({.tls = true, .seedDocuments = 1});
    struct Offer {
        const char* what;
        int maxVersion;
        const char* ciphers;
        const char* agreed;  // the suite agreed on; empty: refused
    };
    // An accepted suite is offered alone, so agreement can only be on that one. A refused row may
    // offer several, because agreeing on any of them gives a non-empty cipher and fails the row.
    // The TLS 1.1 and 1.0 rows offer CBC suites because GCM suites need TLS 1.2.
    const Offer offers[] = {
        {"ECDHE, AES-GCM", TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-GCM-SHA256"},
        {"ECDHE, AES-256-GCM", TLS1_2_VERSION, "ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES256-GCM-SHA384"},
        {"ECDHE, ChaCha20-Poly1305", TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305"},
        {"static RSA, CBC-SHA1", TLS1_2_VERSION, "AES128-SHA:AES256-SHA", ""},
        {"static RSA, AES-GCM", TLS1_2_VERSION, "AES128-GCM-SHA256:AES256-GCM-SHA384", ""},
        {"ECDHE, CBC-SHA1", TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA", ""},
        {"ECDHE, CBC-SHA256", TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA256:ECDHE-RSA-AES256-SHA384", ""},
        {"finite-field DHE, AES-GCM", TLS1_2_VERSION, "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384", ""},
        {"TLS 1.1", TLS1_1_VERSION, "ECDHE-RSA-AES128-SHA:AES128-SHA", ""},
        {"TLS 1.0", TLS1_VERSION, "ECDHE-RSA-AES128-SHA:AES128-SHA", ""},
    };
    for (const Offer& offer : offers) {
        SCOPED_TRACE(offer.what);
        const Agreed agreed = handshake(server.port(), offer.maxVersion, offer.ciphers);
        EXPECT_EQ(agreed.cipher, offer.agreed);
        // A refused offer leaves the version empty too, so it is compared only where a suite was
        // expected.
        if (*offer.agreed) {
            EXPECT_EQ(agreed.version, "TLSv1.2");
        }
    }

    // TLS 1.3 keeps its own suites, whatever a client offers for 1.2.
    const Agreed tls13 = handshake(server.port(), TLS1_3_VERSION, "AES128-SHA");
    // The table above shows AES128-SHA refused at TLS 1.2, so this handshake can succeed only
    // through the 1.3 suites, which SSL_CTX_set_cipher_list leaves as they are.
    EXPECT_EQ(tls13.version, "TLSv1.3");
    EXPECT_EQ(tls13.cipher.rfind("TLS_", 0), 0u) << tls13.cipher;

    // And an agreed connection serves.
    TestClient client(server.port(), true);
    EXPECT_EQ(client.request("GET", "/health", "").status, 200);
}

// A temporary folder that lives as long as the object. The random number in its name keeps runs
// side by side from sharing files.
class ScratchFolder {
public:
    ScratchFolder() : path_(fs::temp_directory_path() / ("appserver-tls-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        // With an error code remove_all reports a failure instead of throwing, which in a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened reads as empty text.
std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TlsTest, StartRefusedWhenItsTlsCannotBeHonoured) {
    ScratchFolder dir;
    const fs::path config = dir.path() / "appserver.json";
    ASSERT_EQ(runProgram({program, "init", "--config", config.string()}), 0);
    makeCertificate(dir.path());
    fs::create_directories(dir.path() / "other");
    // A second, separate pair supplies a well-formed key that does not belong to the first
    // certificate.
    makeCertificate(dir.path() / "other");
    const json initial = json::parse(readAll(config));

    struct Setting {
        const char* what;
        const char* certificate;
        const char* privateKey;
        // The exit status expected: 2 when just one of the two settings is given, 1 when both are
        // given but the files cannot be used together.
        int status;
        std::vector<std::string> told;  // what standard error must say
    };
    const Setting settings[] = {
        {"only the certificate", "cert.pem", "", 2, {"TLS a medias", "tls.certificate pero no tls.private_key"}},
        {"only the key", "", "key.pem", 2, {"TLS a medias", "tls.private_key pero no tls.certificate"}},
        {"the key of another certificate", "cert.pem", "other/key.pem", 1, {"no corresponde al certificado"}},
        {"a certificate file missing", "falta.pem", "key.pem", 1, {"No se puede usar el certificado TLS"}},
        {"a key that is no key", "cert.pem", "cert.pem", 1, {"No se puede usar la clave privada TLS"}},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.what);
        // Each case starts from the configuration that init wrote, so nothing from the previous
        // case carries over.
        json edited = initial;
        edited["tls"] = {{"certificate", s.certificate}, {"private_key", s.privateKey}};
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the server reads it.
        std::ofstream(config) << edited.dump();
        const fs::path portFile = dir.path() / "port";
        const fs::path told = dir.path() / "told.txt";
        // The shell is there for 2>&1, which joins standard error to standard output. Its exec
        // puts the server in the shell's place, so the status waited for is the server's own. The
        // paths arrive as $0, $1 and $2 and need no escaping.
        ChildProcess serve({"/bin/sh", "-c", "exec \"$0\" serve --config \"$1\" --port 0 --port-file \"$2\" 2>&1",
                            program, config.string(), portFile.string()},
                           {}, "", told.string());
        // No value means the process was still running after 30 seconds, which the next line takes
        // as a server that started.
        const auto status = serve.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value()) << "the server started";
        EXPECT_EQ(*status, s.status);
        EXPECT_FALSE(fs::exists(portFile)) << "it listened";
        const std::string text = readAll(told);
        for (const std::string& part : s.told) EXPECT_NE(text.find(part), std::string::npos) << text;
    }
}

}  // namespace
