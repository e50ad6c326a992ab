// The dataset providers over real HTTP, on the engine of this run.
#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

// One server with its data serves the whole suite, while each test gets a fresh client. Each user
// belongs to a single company (ana 1, beto 2, carla 7), so the session decides whose rows a test
// may see. What a test adds to the data stays there for the tests after it.
class ProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer();
        server->addUser("ana", "clave-ana", {1});
        server->addUser("beto", "clave-beto", {2});
        // Company 7: three documents on consecutive days, for the date bounds.
        server->addCompany({7, "Siete", "D:\\Siete", server->dir() / "siete"});
        server->addUser("carla", "clave-carla", {7});
        server->addEmployee(7, 1);
        // Added out of order on purpose of the check on sorting: by date and document they come
        // out as C1, C3, C4, C2, with documents 3 and 4 sharing 2 March, so neither the order of
        // insertion nor the date alone gives that result.
        server->addDocument(7, 3, 1, "20240302");
        server->addDocument(7, 1, 1, "20240301");
        server->addDocument(7, 2, 1, "20240303");
        server->addDocument(7, 4, 1, "20240302");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { client = std::make_unique<TestClient>(server->port()); }

    // Column 8 is CHILD, which tells the documents apart. An answer without "rows" throws and so
    // fails the test.
    std::vector<std::string> childrenOf(const Reply& r) {
        std::vector<std::string> out;
        for (const auto& row : r.body.at("rows")) out.push_back(row.at(8).get<std::string>());
        return out;
    }

    static TestServer* server;
    std::unique_ptr<TestClient> client;
};

TestServer* ProviderTest::server = nullptr;

TEST_F(ProviderTest, AnswersTheFourteenFieldsWithTheirTypesAndSizes) {
    const std::string token = client->signOn("ana", "clave-ana", 1);
    const Reply r = client->infoBase(token, 1, "20240101", "20241231");
    ASSERT_EQ(r.status, 200) << r.raw;
    struct Expected {
        const char* name;
        const char* type;
        // Zero means that the field must come without any "size".
        int size;
        bool required;
    };
    // Compared by position, so the order of the fields is part of what is checked, and the loop
    // over the rows uses the same positions.
    const Expected expected[] = {
        {"DETALLE", "string", 20, true},
        {"TIPO DE IDENTIFICACION", "smallint", 0, true},
        {"IDENTIFICACION", "float", 0, false},
        {"Primer Apellido", "string", 40, false},
        {"Segundo Apellido", "string", 40, false},
        {"Primer Nombre", "string", 40, false},
        {"Segundo Nombre", "string", 40, false},
        {"NODE", "string", 36, false},
        {"CHILD", "string", 36, false},
        {"FECHA DE ARCHIVO", "string", 10, false},
        {"CODIGO TIPO DE DOCUMENTO", "string", 30, false},
        {"CONFIDENCIAL", "string", 1, true},
        {"RUTA DE ARCHIVO", "string", 308, false},
        {"CODIGO EXTENSION ARCHIVO", "smallint", 0, true},
    };
    const json& fields = r.body.at("fields");
    // Ends the test on a different count, because the loop below indexes both lists together.
    ASSERT_EQ(fields.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(fields[i].at("name"), expected[i].name);
        EXPECT_EQ(fields[i].at("type"), expected[i].type);
        EXPECT_EQ(fields[i].at("required"), expected[i].required);
        if (expected[i].size) EXPECT_EQ(fields[i].at("size"), expected[i].size);
        else EXPECT_FALSE(fields[i].contains("size"));
    }

    // Every value follows its field: type, size in characters, required.
    const json& rows = r.body.at("rows");
    EXPECT_EQ(rows.size(), 400u);
    // Sizes count characters, not bytes, so UTF-8 continuation bytes (those starting with the bits
    // 10) are left out. "Muñoz" takes 6 bytes but counts as 5.
    auto characters = [](const std::string& s) {
        return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 14u);
        for (std::size_t i = 0; i < 14; ++i) {
            const json& v = row[i];
            // Null is accepted only where the field is not required, and it has no type or size
            // left to check.
            if (v.is_null()) {
                EXPECT_FALSE(expected[i].required) << expected[i].name;
                continue;
            }
            const std::string type = expected[i].type;
            if (type == "string") {
                ASSERT_TRUE(v.is_string()) << expected[i].name;
                EXPECT_LE(characters(v.get<std::string>()), expected[i].size) << expected[i].name;
            } else if (type == "smallint") {
                ASSERT_TRUE(v.is_number_integer()) << expected[i].name;
                // Takes -32767 to 32767; -32768 would fail, although it fits in 16 bits.
                EXPECT_LE(std::abs(v.get<long long>()), 32767);
            } else {
                EXPECT_TRUE(v.is_number()) << expected[i].name;
            }
        }
        // NODE and CHILD are held to exactly 36 characters here, stricter than the upper bound
        // above, and a null in them would throw.
        EXPECT_EQ(row[7].get<std::string>().size(), 36u);
        EXPECT_EQ(row[8].get<std::string>().size(), 36u);
        // Dates are asked for as 20240101 but come back with dashes.
        EXPECT_EQ(row[9].get<std::string>().substr(0, 5), "2024-");
    }
}

TEST_F(ProviderTest, SampleHoldsNullIdentificationsPaddedTextsAndSpanishLetters) {
    const std::string token = client->signOn("ana", "clave-ana", 1);
    const Reply r = client->infoBase(token, 1, "20240101", "20241231");
    ASSERT_EQ(r.status, 200);
    // Each flag needs just one matching row anywhere in the answer, so the sample data must keep
    // at least one of each kind.
    bool nullId = false, padded = false, enye = false, accent = false;
    for (const auto& row : r.body.at("rows")) {
        nullId |= row[2].is_null();
        const std::string surname = row[3].get<std::string>();
        padded |= surname.front() == ' ' || surname.back() == ' ';
        const std::string all = row.dump(-1, ' ', false);
        enye |= all.find("ñ") != std::string::npos;
        accent |= all.find("é") != std::string::npos || all.find("á") != std::string::npos;
    }
    EXPECT_TRUE(nullId);
    EXPECT_TRUE(padded);
    EXPECT_TRUE(enye);
    EXPECT_TRUE(accent);
}

TEST_F(ProviderTest, IncludesBothEndsOrdersByDateAndDocumentAndGivesNothingForAReversedRange) {
    const std::string token = client->signOn("carla", "clave-carla", 7);
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> children;
    };
    // The single day 20240302 gives C3 and C4, which shows that both ends count. A reversed range
    // is no error: it answers 200 with no rows and still describes all the fields.
    const Case cases[] = {
        {"20240301", "20240303", {"C1", "C3", "C4", "C2"}},
        {"20240301", "20240302", {"C1", "C3", "C4"}},
        {"20240302", "20240303", {"C3", "C4", "C2"}},
        {"20240302", "20240302", {"C3", "C4"}},
        {"20240303", "20240301", {}},
        {"20240304", "20241231", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        const Reply r = client->infoBase(token, 7, c.from, c.to);
        ASSERT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(childrenOf(r), c.children);
        EXPECT_EQ(r.body.at("fields").size(), 14u);
    }
    const Reply first = client->infoBase(token, 7, "20240301", "20240301");
    // Column 9 is the date of the document, here the first day of the range.
    EXPECT_EQ(first.body.at("rows").at(0).at(9), "2024-03-01");
}

// The index rows go out as they are read: in chunks to an HTTP/1.1 client,
// and to an HTTP/1.0 one (which knows no chunks) until the server closes.
TEST_F(ProviderTest, SendsTheRowsAsTheyAreReadToNewAndOldClients) {
    const std::string token = client->signOn("ana", "clave-ana", 1);
    const Reply chunked = client->infoBase(token, 1, "20240101", "20241231");
    ASSERT_EQ(chunked.status, 200) << chunked.raw;
    // Checks the way the answer was sent, which the parsed body alone would not show.
    EXPECT_TRUE(chunked.chunked);
    const std::size_t rows = chunked.body.at("rows").size();
    EXPECT_GT(rows, 100u);

    namespace net = boost::asio;
    net::io_context ioc;
    // A bare socket, so that the request line can say HTTP/1.0 and the answer can be read as raw
    // bytes.
    net::ip::tcp::socket socket(ioc);
    const net::ip::tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), server->port());
    runOrThrow(ioc, socket, [&](auto done) { socket.async_connect(endpoint, done); });
    // The same company and dates as in the chunked request, so that both answers can be compared
    // at the end.
    const std::string body = json{{"params", params(1, "20240101", "20241231")}}.dump();
    const std::string request =
        "POST /VGnGpiob.VGnGpiobDmr/providers/SPrvdrInfoBase HTTP/1.0\r\n"
        "Authorization: Bearer " +
        token +
        "\r\n"
        "X-Server-Guid: {8810C981-1999-45B2-906A-0D762E45F9D7}\r\nX-Company: 1\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    runOrThrow(ioc, socket, [&](auto done) { net::async_write(socket, net::buffer(request), done); });
    std::string answer;
    // With no stop condition the read goes on until an error. The end of the stream is the result
    // wanted here, so the code is returned and checked instead of thrown.
    const auto ec =
        runToEnd(ioc, socket, [&](auto done) { net::async_read(socket, net::dynamic_buffer(answer), done); });
    EXPECT_EQ(ec, net::error::eof) << "the server ends the answer by closing";
    // The blank line separates headers and body: `head` marks where the headers end, and the body
    // starts four characters later.
    const std::size_t head = answer.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos) << answer;
    EXPECT_EQ(answer.substr(0, head).find("chunked"), std::string::npos) << answer.substr(0, head);
    // With exceptions off, a cut or chunked body gives a discarded value, which the next check
    // reports with the start of the text.
    const json old = json::parse(answer.substr(head + 4), nullptr, false);
    ASSERT_FALSE(old.is_discarded()) << answer.substr(0, 300);
    EXPECT_EQ(old.at("rows").size(), rows);
    // Compares the whole answer and not just the number of rows, so nothing in it may change from
    // one request to the next.
    EXPECT_EQ(old, chunked.body);
}

TEST_F(ProviderTest, AnswersAfreshEachTime) {
    const std::string token = client->signOn("carla", "clave-carla", 7);
    // The first request must find nothing, so that the same request after the insert would reveal
    // an answer kept from before.
    EXPECT_EQ(client->infoBase(token, 7, "20240310", "20240310").body.at("rows").size(), 0u);
    // This document stays in the shared server. The range 20240304..20241231 in the test on date
    // bounds expects no rows, so that test has to run before this one, as it does in the order of
    // definition.
    server->addDocument(7, 10, 1, "20240310");
    EXPECT_EQ(client->infoBase(token, 7, "20240310", "20240310").body.at("rows").size(), 1u);
}

TEST_F(ProviderTest, NeverShowsAnotherCompanysRows) {
    const std::string beto = client->signOn("beto", "clave-beto", 2);
    const Reply own = client->infoBase(beto, 2, "20240101", "20241231");
    ASSERT_EQ(own.status, 200);
    // Company 2 has few rows of its own, so a leak from company 1 would change the count.
    EXPECT_EQ(own.body.at("rows").size(), 5u);

    // Asking for company 1 with a company-2 session, in the parameter or the header.
    const Reply byParam = client->provider(beto, 2, "SPrvdrInfoBase", params(1, "20240101", "20241231"));
    EXPECT_EQ(byParam.status, 403);
    EXPECT_FALSE(byParam.raw.find("\"rows\"") != std::string::npos);
    EXPECT_EQ(client->infoBase(beto, 1, "20240101", "20241231").status, 403);

    // No parameters at all: the company can only come from the header and the session, and the
    // rows below must all carry it.
    const Reply employees = client->provider(beto, 2, "SPrvdrGnInfoEmpty", json::array());
    ASSERT_EQ(employees.status, 200) << employees.raw;
    EXPECT_EQ(employees.body.at("fields")[0].at("name"), "cod_empr");
    EXPECT_EQ(employees.body.at("fields")[1].at("name"), "cod_empl");
    EXPECT_EQ(employees.body.at("rows").size(), 3u);
    for (const auto& row : employees.body.at("rows")) EXPECT_EQ(row.at(0), 2);
}

TEST_F(ProviderTest, RefusesMalformedParametersWithAClearText) {
    const std::string token = client->signOn("ana", "clave-ana", 1);
    // The cases address these parameters by position: 0 is P_COD_EMPR, 1 is P_FEC_INIC and 2 is
    // P_FEC_FINA. A change of order in params() would make them alter the wrong one.
    json base = params(1, "20240101", "20241231");
    struct Case {
        const char* what;
        json params;
        const char* mentions;
    };
    // Works on a copy of `base`, so each case differs from a valid request in exactly one value.
    auto with = [&](std::size_t i, json value) {
        json p = base;
        p[i]["value"] = std::move(value);
        return p;
    };
    auto without = [&](std::size_t i) {
        json p = base;
        p.erase(i);
        return p;
    };
    // The two valid parameters are left in place, so the text has to name the one at fault. The
    // dates include some of the right length that no calendar has, such as month 13.
    const Case cases[] = {
        {"company missing", without(0), "P_COD_EMPR"},
        {"company as text", with(0, "1"), "P_COD_EMPR"},
        {"company beyond 16 bits", with(0, 70000), "P_COD_EMPR"},
        {"start missing", without(1), "P_FEC_INIC"},
        {"start with dashes", with(1, "2024-01-01"), "P_FEC_INIC"},
        {"start as number", with(1, 20240101), "P_FEC_INIC"},
        {"end month 13", with(2, "20241301"), "P_FEC_FINA"},
        {"end 30 February", with(2, "20240230"), "P_FEC_FINA"},
        {"end too short", with(2, "2024123"), "P_FEC_FINA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = client->provider(token, 1, "SPrvdrInfoBase", c.params);
        EXPECT_EQ(r.status, 400);
        EXPECT_NE(r.body.value("error", "").find(c.mentions), std::string::npos) << r.raw;
    }
    // 2024 is a leap year, so 29 February is served while 30 February above is refused.
    EXPECT_EQ(client->provider(token, 1, "SPrvdrInfoBase", with(2, "20240229")).status, 200);
    EXPECT_EQ(client->post("providers/SPrvdrInfoBase", token, 1, "{\"params\": [").status, 400);
    // The parameters are valid here, which leaves the unknown name as the only reason to refuse;
    // the text must repeat it.
    const Reply unknown = client->provider(token, 1, "SPrvdrOtro", base);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_NE(unknown.body.value("error", "").find("SPrvdrOtro"), std::string::npos);
}

}  // namespace
