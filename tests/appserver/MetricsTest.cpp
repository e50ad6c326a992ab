// /metrics over real HTTP: the Prometheus text format line by line, the
// counts of requests by route and status, cumulative histograms, the gauges,
// and no such route for an address the configuration does not name.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;

namespace {

// One measured line of the metrics text. The labels sit in a map, so two samples compare equal in
// them whatever order they were written in.
struct Sample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

// The labels of one sample as the format writes them, escapes undone; false
// when they are not written so.
bool parseLabels(const std::string& text, std::map<std::string, std::string>& labels) {
    // Inside the quotes a backslash may only stand before a backslash, a quote or an n; a bare
    // quote or line break ends the match.
    static const std::regex label(R"(([a-zA-Z_][a-zA-Z0-9_]*)=\"((?:[^\"\\\n]|\\[\\\"n])*)\")");
    std::size_t at = 0;
    // Takes one label per round, then the comma after it. For a="1",b="2" the first round consumes
    // five characters and the comma. Empty text passes with no labels, and so does a comma at the
    // very end.
    while (at < text.size()) {
        std::smatch m;
        const std::string rest = text.substr(at);
        // match_continuous ties the match to the start of `rest`; without it the search would skip
        // over stray characters and accept them.
        if (!std::regex_search(rest, m, label, std::regex_constants::match_continuous)) return false;
        std::string value;
        const std::string raw = m[2];
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\') {
                // The step past the backslash stays inside `raw`, because the expression above
                // admits a backslash only together with the character it escapes.
                ++i;
                value += raw[i] == 'n' ? '\n' : raw[i];
            } else {
                value += raw[i];
            }
        }
        labels[m[1]] = value;
        at += m.length(0);
        if (at < text.size() && text[at++] != ',') return false;
    }
    return true;
}

// Every line a comment (HELP or TYPE) or a sample `name{labels} value`;
// a failure names the first line that is neither.
std::vector<Sample> parseExposition(const std::string& text) {
    // The value may hold no blank, so a line with a timestamp after its value counts as malformed.
    // Without braces the second group is empty, which parseLabels takes as no labels.
    static const std::regex sample(R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? ([^ ]+)$)");
    static const std::regex comment(R"(^# (HELP|TYPE) [a-zA-Z_:][a-zA-Z0-9_:]* .+$)");
    std::vector<Sample> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, comment)) continue;
        Sample s;
        if (!std::regex_match(line, m, sample) || !parseLabels(m[2], s.labels)) {
            // Does not stop the test: each malformed line is reported and left out of the result.
            ADD_FAILURE() << "not a line of the text format: " << line;
            continue;
        }
        s.name = m[1];
        const std::string value = m[3];
        // The expression accepts anything without blanks as a value, so a word that is no number
        // gets this far and makes stod throw, which fails the test.
        s.value = value == "+Inf" ? INFINITY : std::stod(value);
        samples.push_back(std::move(s));
    }
    return samples;
}

// Finds a sample only when its whole label set is equal, not when it merely contains the given
// labels. The -1 stands for "no such sample", so comparing with 0 also proves that the sample was
// written.
double valueOf(const std::vector<Sample>& samples, const std::string& name,
               const std::map<std::string, std::string>& labels = {}) {
    for (const auto& s : samples)
        if (s.name == name && s.labels == labels) return s.value;
    return -1;
}

// One server serves all tests of the suite, so its counters keep growing from test to test. Tests
// therefore compare two scrapes or ask for a minimum.
class MetricsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer({.seedDocuments = 10});
        server->addUser("ana", "clave-ana", {1});
    }
    static void TearDownTestSuite() { delete server; }
    // Opens a client of its own for each call, so a scrape adds a connection to the gauge it
    // reads. The checks do not stop it: the text is parsed even after a wrong status.
    static std::vector<Sample> scrape() {
        TestClient client(server->port());
        const Reply r = client.request("GET", "/metrics", "");
        EXPECT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(r.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
        return parseExposition(r.raw);
    }
    static TestServer* server;
};

TestServer* MetricsTest::server = nullptr;

TEST_F(MetricsTest, RequestsCountByRouteAndStatusAndTheMetricsThemselvesDoNot) {
    const auto before = scrape();
    TestClient client(server->port());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client.request("GET", "/health", "").status, 200);
    EXPECT_EQ(client.signOnReply("ana", "mala", 1).status, 401);
    const std::string token = client.signOn("ana", "clave-ana", 1);
    EXPECT_EQ(client.provider(token, 1, "SPrvdrGnInfoEmpty", params(1, "", "")).status, 200);
    EXPECT_EQ(client.generic(token, 1, nlohmann::json::array({"VeriFyPathOnDataBase", "D:\\x"})).status, 200);
    // A name with a quote, a backslash and a line break would break the text format if it became a
    // label; it has to be counted under Generic:other instead.
    EXPECT_EQ(client.generic(token, 1, nlohmann::json::array({"Invented\"\\\nCommand"})).status, 200);
    EXPECT_EQ(client.request("GET", "/a/\"path\"\\of/its/own", "").status, 404);
    EXPECT_EQ(client.provider(token, 1, "SPrvdrInvented", params(1, "", "")).status, 404);
    const auto after = scrape();

    // A series may not exist before its first request, and valueOf then gives -1, which the max
    // turns into 0: three requests give 3 - 0, not 4. The later value is not raised, so a series
    // missing there yields a negative increase and fails.
    const auto increase = [&](const std::string& route, const std::string& status) {
        const std::map<std::string, std::string> labels{{"route", route}, {"status", status}};
        return valueOf(after, "appserver_requests_total", labels) -
               std::max(0.0, valueOf(before, "appserver_requests_total", labels));
    };
    EXPECT_EQ(increase("health", "200"), 3);
    EXPECT_EQ(increase("session", "401"), 1);
    EXPECT_EQ(increase("session", "200"), 1);
    EXPECT_EQ(increase("providers/SPrvdrGnInfoEmpty", "200"), 1);
    EXPECT_EQ(increase("Generic:VeriFyPathOnDataBase", "200"), 1);
    EXPECT_EQ(increase("Generic:other", "200"), 1);
    // Two requests share this series: the unknown address and the invented provider.
    EXPECT_EQ(increase("other", "404"), 2);
    // No text sent by a client may turn up as a route of its own, or the number of series would
    // grow with whatever clients invent.
    for (const auto& s : after) {
        if (!s.labels.count("route")) continue;
        const std::string& route = s.labels.at("route");
        EXPECT_TRUE(std::regex_match(route, std::regex(R"((health|session|other|providers/SPrvdr\w+|Generic:\w+))")))
            << route;
        EXPECT_EQ(route.find("metrics"), std::string::npos);
    }
}

TEST_F(MetricsTest, TheHistogramsBucketsAreCumulativeAndEndInTheCount) {
    TestClient client(server->port());
    for (int i = 0; i < 5; ++i) client.request("GET", "/health", "");
    const auto samples = scrape();
    // Each list keeps the order of the lines in the text, so the checks below also prove that the
    // buckets are written in ascending order.
    std::map<std::string, std::vector<std::pair<double, double>>> buckets;  // by route: (le, count)
    for (const auto& s : samples)
        if (s.name == "appserver_request_duration_seconds_bucket")
            buckets[s.labels.at("route")].push_back(
                {std::stod(s.labels.at("le") == "+Inf" ? "inf" : s.labels.at("le")), s.value});
    ASSERT_TRUE(buckets.count("health"));
    for (auto& [route, list] : buckets) {
        // Each bucket counts all requests up to its bound, so the bounds must rise strictly while
        // the counts may stay equal but never fall.
        for (std::size_t i = 1; i < list.size(); ++i) {
            EXPECT_LT(list[i - 1].first, list[i].first) << route;
            EXPECT_LE(list[i - 1].second, list[i].second) << route;
        }
        EXPECT_TRUE(std::isinf(list.back().first)) << route;
        // The +Inf bucket takes in every request and must therefore equal the count.
        EXPECT_EQ(list.back().second, valueOf(samples, "appserver_request_duration_seconds_count", {{"route", route}}))
            << route;
        EXPECT_GE(valueOf(samples, "appserver_request_duration_seconds_sum", {{"route", route}}), 0) << route;
    }
    // At least 5 and not exactly 5, as other tests of the suite ask the same server for /health.
    EXPECT_GE(valueOf(samples, "appserver_request_duration_seconds_count", {{"route", "health"}}), 5);
}

TEST_F(MetricsTest, TheGaugesAreThere) {
    // Has to live until the scrape, because its open connection is one of the two expected below.
    TestClient kept(server->port());
    kept.request("GET", "/health", "");  // a connection kept open besides the scrape's
    const auto samples = scrape();
    EXPECT_GE(valueOf(samples, "appserver_open_connections"), 2);
    EXPECT_EQ(valueOf(samples, "appserver_draining"), 0);
    EXPECT_EQ(valueOf(samples, "appserver_password_checks_running"), 0);
    EXPECT_EQ(valueOf(samples, "appserver_password_checks_waiting"), 0);
    EXPECT_EQ(valueOf(samples, "appserver_db_connections_in_use", {{"alias", "main"}}), 0);
    EXPECT_EQ(valueOf(samples, "appserver_db_connections_waiting", {{"alias", "main"}}), 0);
    EXPECT_EQ(valueOf(samples, "appserver_leases_held"), 0);

    TestClient client(server->port());
    const std::string token = client.signOn("ana", "clave-ana", 1);
    // The lease outlasts the request that took it, so the scrape after the answer still counts it.
    client.generic(token, 1,
                   nlohmann::json::array({"CleanFilesOnTargetPath", "D:\\Docs\\Empresa1\\Integracion",
                                          "{A1A1A1A1-0000-4000-8000-00000000000A}"}));
    EXPECT_EQ(valueOf(scrape(), "appserver_leases_held"), 1);
    // Takes the lease away by hand, since the suite shares the server and the checks above expect
    // none.
    server->sql() << "DELETE FROM target_leases";
}

TEST_F(MetricsTest, AnAddressNotNamedFindsNoSuchRoute) {
    TestClient other(server->port());
    // Another loopback address, so the request comes from a source that the metrics are not open
    // to.
    other.sourceAddress = "127.0.0.2";
    const Reply r = other.request("GET", "/metrics", "");
    EXPECT_EQ(r.status, 404);
    // The answer reads like the one for any unknown route, so it does not tell that the metrics
    // exist.
    EXPECT_EQ(r.body.value("error", ""), "Ruta desconocida: /metrics");
    EXPECT_EQ(other.request("POST", "/metrics", "").status, 404);
}

}  // namespace
