// The commands of `Generic` over real HTTP, on real folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>

#include "TestClient.h"
#include "TestServer.h"

using namespace apptest;
using nlohmann::json;

namespace {

// Sends commands to `Generic` and checks both the reply and what is left on disk under the
// company's storage root. One server serves the whole suite, while each test signs on anew and
// gets a fresh folder outside the root whose file must stay intact. Requests go mostly through
// `call`, which checks the shared layout and returns the result with the reply: 1 is a refusal
// with a text, 0 means the command ran and its boolean tells how it went. Paths are sent in
// Windows form and checked in their real place. What a test puts in the root beside "Integracion"
// it has to remove itself, as `TearDown` does not.
const std::string base = "D:\\Docs\\Empresa1";
const std::string target = base + "\\Integracion";

// A file that cannot be opened reads as an empty string, so existence has to be checked separately
// where it matters.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Makes the missing parent folders and replaces any previous content.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Everything below a folder, as relative paths, to compare before and after.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> out;
    // A missing folder lists as empty, because the iterator would throw on it.
    if (!fs::exists(folder)) return out;
    // The iterator does not enter links to folders, so nothing behind a link is walked through it.
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.insert(fs::relative(e.path(), folder).string());
    return out;
}

class GenericTest : public ::testing::Test {
protected:
    // Companies and users added by a test stay for the tests after it, which is why those tests
    // use numbers of their own (8, 9, 11).
    static void SetUpTestSuite() {
        server = new TestServer();
        server->addUser("ana", "clave-ana", {1});
        server->addUser("beto", "clave-beto", {2});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        client = std::make_unique<TestClient>(server->port());
        token = client->signOn("ana", "clave-ana", 1);
        root = server->storageRoot(1);
        outside = server->dir() / "fuera";
        fs::create_directories(outside);
        writeFile(outside / "secreto.txt", "no debe salir");
    }
    // Runs after each test, so every one starts without "Integracion". If that name is a link,
    // `remove_all` deletes the link and not what it points to.
    void TearDown() override {
        fs::remove_all(root / "Integracion");
        fs::remove_all(outside);
    }

    // The call's result and reply, checking the layout every answer shares.
    std::pair<int, json> call(const json& request, const std::string& as = "", int company = 1) {
        // An empty `as` stands for the token of "ana" from `SetUp`; another user's token has to
        // come with the company it was signed on for.
        const Reply r = client->generic(as.empty() ? token : as, company, request);
        EXPECT_EQ(r.status, 200) << r.raw;
        const json& args = r.body.at("args");
        EXPECT_EQ(args.size(), 2u);
        // The request must come back unchanged as the first argument, with the reply in the
        // second.
        EXPECT_EQ(args.at(0), request);
        const json reply = args.at(1);
        EXPECT_TRUE(reply.is_array());
        EXPECT_GE(reply.size(), 3u);
        // A refusal repeats its text in the first two places. Any other result carries a boolean
        // second and a text third, so tests may read `reply[1]` and `reply[2]` without checking
        // their types.
        const int status = r.body.at("result").get<int>();
        if (status == 1) {
            EXPECT_TRUE(reply[0].is_string());
            EXPECT_EQ(reply[0], reply[1]);
        } else {
            EXPECT_TRUE(reply[1].is_boolean());
            EXPECT_TRUE(reply[2].is_string());
        }
        return {status, reply};
    }

    // A document of the seed: its source and target paths as the module builds them.
    struct Doc {
        std::string source, target, ruta;
        fs::path stored;
    };
    // Takes the first row the server lists for 2024, so the paths match a document that the seed
    // really stored. Columns 7 and 8 are the folder and file of the source, and 12 is the path
    // below "Integracion".
    Doc firstDocument() {
        const Reply r = client->infoBase(token, 1, "20240101", "20241231");
        const json& row = r.body.at("rows").at(0);
        Doc d;
        d.source = base + "\\" + row[7].get<std::string>() + "\\" + row[8].get<std::string>();
        std::string ruta = row[12].get<std::string>();
        // Drops the trailing blanks of the column: in "a\b.pdf  " the last other character is at
        // 6, so erasing starts at 7. For a text of blanks alone, `npos + 1` wraps to 0 and
        // everything goes.
        ruta.erase(ruta.find_last_not_of(' ') + 1);
        d.ruta = ruta;
        d.target = target + "\\" + ruta;
        d.stored = root / row[7].get<std::string>() / row[8].get<std::string>();
        return d;
    }

    static TestServer* server;
    std::unique_ptr<TestClient> client;
    std::string token;
    fs::path root, outside;
};

TestServer* GenericTest::server = nullptr;

TEST_F(GenericTest, VerifyReportsTheBasePathOfTheSignedOnCompanyOnly) {
    auto [status, reply] = call(json::array({"VeriFyPathOnDataBase", 1}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reply, json::array({"VeriFyPathOnDataBase", true, base}));
    // A number wrapped with its variant tag has to work like the plain number above.
    EXPECT_EQ(call(json::array({"VeriFyPathOnDataBase", json{{"vt", "i4"}, {"value", 1}}})).first, 0);

    // Another company's number, a text, a null and a fraction: each is refused, with no path given
    // away in the third place.
    for (const json& company : {json(2), json("1"), json(nullptr), json(1.5)}) {
        SCOPED_TRACE(company.dump());
        auto [s, r] = call(json::array({"VeriFyPathOnDataBase", company}));
        EXPECT_EQ(s, 1);
        EXPECT_EQ(r[2], "");
    }
    EXPECT_EQ(call(json::array({"VeriFyPathOnDataBase"})).first, 1);
    EXPECT_EQ(call(json::array({"VerifyPathOnDataBase", 1})).first, 1);  // the letters count
}

TEST_F(GenericTest, VerifyIsFalseWithAMessageWhenThePathCannotServe) {
    server->addCompany({8, "Sin almacenamiento", "D:\\Ocho", server->dir() / "ocho"});
    server->addCompany({9, "Sin ruta", "", server->dir() / "nueve"});
    server->addUser("eva", "clave-eva", {8, 9});
    // Company 8 keeps its configured path but has no folder on disk, while 9 has an empty path:
    // two different reasons for the same false.
    fs::remove_all(server->dir() / "ocho");
    for (int company : {8, 9}) {
        SCOPED_TRACE(company);
        const std::string t = client->signOn("eva", "clave-eva", company);
        auto [status, reply] = call(json::array({"VeriFyPathOnDataBase", company}), t, company);
        // Not a refusal: the command ran, and false with a message is its answer.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(reply[1], false);
        EXPECT_FALSE(reply[2].get<std::string>().empty());
    }
}

TEST_F(GenericTest, CleanEmptiesIntegracionAndNothingElse) {
    // Taken before the first cleaning creates "Integracion", so that the last comparison can show
    // the rest of the root unchanged.
    const auto storedBefore = listing(root);
    // Missing at first: created.
    auto [s0, r0] = call(json::array({"CleanFilesOnTargetPath", target}));
    EXPECT_EQ(s0, 0);
    EXPECT_EQ(r0[1], true);
    EXPECT_TRUE(fs::is_directory(root / "Integracion"));

    writeFile(root / "Integracion" / "a.pdf", "a");
    writeFile(root / "Integracion" / "sub" / "dir" / "b.pdf", "b");
    // A cleaning that followed this link would delete the file outside.
    fs::create_directory_symlink(outside, root / "Integracion" / "enlace");
    auto [s1, r1] = call(json::array({"CleanFilesOnTargetPath", target}));
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(r1[1], true);
    EXPECT_TRUE(fs::is_directory(root / "Integracion"));
    EXPECT_TRUE(fs::is_empty(root / "Integracion"));
    EXPECT_EQ(readFile(outside / "secreto.txt"), "no debe salir");  // the link went, not its target
    // `fs::remove` deletes a folder only when it is empty; after it the listing has to equal the
    // first one again.
    fs::remove(root / "Integracion");
    EXPECT_EQ(listing(root), storedBefore);
}

TEST_F(GenericTest, CleanRefusesAnyOtherFolder) {
    writeFile(root / "Integracion" / "queda.pdf", "x");
    // The folder must be written exactly as the server builds it. A trailing separator, another
    // letter case and a ".." that leads back to the very same folder are refused, just like the
    // folders of another company.
    const std::string refused[] = {
        target + "\\",
        base + "\\integracion",
        base + "\\Otra",
        base,
        "D:\\Docs\\Empresa2\\Integracion",
        "\\\\docs\\rrhh\\empresa2\\Integracion",
        base + "\\..\\Empresa1\\Integracion",
        "",
    };
    for (const auto& folder : refused) {
        SCOPED_TRACE(folder);
        auto [status, reply] = call(json::array({"CleanFilesOnTargetPath", folder}));
        EXPECT_EQ(status, 1);
        EXPECT_FALSE(reply[0].get<std::string>().empty());
    }
    EXPECT_EQ(call(json::array({"CleanFilesOnTargetPath", 5})).first, 1);
    EXPECT_TRUE(fs::exists(root / "Integracion" / "queda.pdf"));
}

TEST_F(GenericTest, CleanRefusesAnIntegracionThatIsALink) {
    // Cleaning through the link would empty the folder outside, so the command has to refuse
    // instead of following it.
    fs::create_directory_symlink(outside, root / "Integracion");
    EXPECT_EQ(call(json::array({"CleanFilesOnTargetPath", target})).first, 1);
    EXPECT_TRUE(fs::exists(outside / "secreto.txt"));
}

TEST_F(GenericTest, CopyWritesTheDocumentUnderIntegracionCreatingItsFolders) {
    const Doc d = firstDocument();
    auto [status, reply] = call(json::array({"CopyFilesOnTargetPath", target, d.source, d.target}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reply[1], true) << reply.dump();
    fs::path expected = root / "Integracion";
    // Turns the Windows path into a real one, piece by piece. For "A\B.pdf" it takes "A" from 0 to
    // 1, then "B.pdf" from 2 to 7; the next start is 8, past the size, and the loop ends.
    // Replacing `npos` with the size is what makes it end, since `npos + 1` would start again at
    // 0.
    for (std::size_t start = 0, end; start <= d.ruta.size(); start = end + 1) {
        end = d.ruta.find('\\', start);
        if (end == std::string::npos) end = d.ruta.size();
        expected /= d.ruta.substr(start, end - start);
    }
    ASSERT_TRUE(fs::is_regular_file(expected)) << expected;
    EXPECT_EQ(readFile(expected), readFile(d.stored));
    for (const auto& name : listing(root / "Integracion")) EXPECT_EQ(name.find(".~"), std::string::npos) << name;

    // Doubled and forward separators read as Windows reads them; a copy replaces a previous one whole.
    writeFile(expected, "una copia vieja mucho más larga que el documento original, que debe desaparecer");
    std::string doubled = d.source;
    // The base is now followed by "\/\", three separators in a row that must count as one.
    doubled.insert(base.size(), "\\/");
    EXPECT_EQ(call(json::array({"CopyFilesOnTargetPath", target, doubled, d.target})).second[1], true);
    EXPECT_EQ(readFile(expected), readFile(d.stored));
}

TEST_F(GenericTest, CopyOfAMissingSourceIsFalseNamingTheDocument) {
    // A source that is well formed but absent is not refused: the result is 0, the boolean is
    // false and the message quotes the path as it was sent.
    const std::string source = base + "\\NOEXISTE\\TAMPOCO";
    auto [status, reply] = call(json::array({"CopyFilesOnTargetPath", target, source, target + "\\x\\y.pdf"}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reply[1], false);
    EXPECT_NE(reply[2].get<std::string>().find(source), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "Integracion" / "x" / "y.pdf"));
}

TEST_F(GenericTest, CopyRefusesPathsThatLeaveTheirFolders) {
    const Doc d = firstDocument();
    // One link lies on the way of a source and the other, below, on the way of a target; both lead
    // to the folder outside.
    fs::create_directory_symlink(outside, root / "enlace");
    fs::create_directories(root / "Integracion");
    fs::create_directory_symlink(outside, root / "Integracion" / "salida");
    struct Case {
        const char* what;
        std::string folder, source, target;
    };
    // Each case spoils one argument of a call that would otherwise work, so the refusal can only
    // come from that argument. "Empresa1X" begins with the text of the base, so comparing prefixes
    // without the separator would accept it. The source with a NUL would name the real document if
    // it were cut there, as a C string is.
    const Case cases[] = {
        {"dot-dot in source", target, base + "\\..\\Empresa2\\x", d.target},
        {"dot in source", target, base + "\\.\\" + d.source.substr(base.size() + 1), d.target},
        {"colon in source", target, base + "\\C:\\x", d.target},
        {"NUL in source", target, d.source + std::string(1, '\0') + "x", d.target},
        {"source outside base", target, "D:\\Docs\\Empresa2\\A\\B", d.target},
        {"source beside base", target, "D:\\Docs\\Empresa1X\\A\\B", d.target},
        {"source is the base", target, base, d.target},
        {"source through a link", target, base + "\\enlace\\secreto.txt", d.target},
        {"folder not the company's", "D:\\Docs\\Empresa2\\Integracion", d.source, d.target},
        {"folder with trailing slash", target + "\\", d.source, d.target},
        {"target outside Integracion", target, d.source, base + "\\Otra\\x.pdf"},
        {"target beside Integracion", target, d.source, target + "X\\x.pdf"},
        {"target is the folder", target, d.source, target},
        {"dot-dot in target", target, d.source, target + "\\..\\x.pdf"},
        {"colon in target", target, d.source, target + "\\a:b.pdf"},
        {"target through a link", target, d.source, target + "\\salida\\nuevo.pdf"},
    };
    // Covers the whole server folder, not just this root, and is taken after the links are made so
    // that they count as already there.
    const auto before = listing(server->dir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto [status, reply] = call(json::array({"CopyFilesOnTargetPath", c.folder, c.source, c.target}));
        EXPECT_EQ(status, 1);
        EXPECT_FALSE(reply[1].get<std::string>().empty());
    }
    EXPECT_EQ(listing(server->dir()), before);
    EXPECT_EQ(listing(outside), std::set<std::string>{"secreto.txt"});
    // This link lies beside "Integracion", so it would stay in the shared root for the following
    // tests.
    fs::remove(root / "enlace");
}

TEST_F(GenericTest, CopyRefusesALinkOnTheTargetPathOrAsTheTargetEvenOneThatStaysInside) {
    const Doc d = firstDocument();
    const fs::path in = root / "Integracion";
    writeFile(in / "real" / "x.pdf", "original");
    fs::create_directory_symlink(in / "real", in / "dentro");
    fs::create_symlink(in / "real" / "x.pdf", in / "apunta.pdf");
    // Points to nothing, so a check that follows links, such as `fs::exists`, would report the
    // name as free.
    fs::create_symlink(in / "no-existe.pdf", in / "colgante.pdf");
    fs::create_symlink(outside / "secreto.txt", in / "fuera.pdf");
    // The first two pass through a linked folder, the second needing a new folder beyond it as
    // well; in the other three the target itself is the link.
    const std::string links[] = {"dentro\\x.pdf", "dentro\\nuevo\\y.pdf", "apunta.pdf", "colgante.pdf", "fuera.pdf"};
    const auto before = listing(server->dir());
    for (const auto& link : links) {
        SCOPED_TRACE(link);
        auto [status, reply] = call(json::array({"CopyFilesOnTargetPath", target, d.source, target + "\\" + link}));
        EXPECT_EQ(status, 1);
        // The message must speak of the link, which tells this refusal from one for another
        // reason.
        EXPECT_NE(reply[0].get<std::string>().find("enlace"), std::string::npos) << reply.dump();
    }
    EXPECT_EQ(listing(server->dir()), before);
    // A copy renamed over one of these would leave a regular file under the same name, so each has
    // to be a link still.
    for (const char* link : {"dentro", "apunta.pdf", "colgante.pdf", "fuera.pdf"})
        EXPECT_TRUE(fs::is_symlink(in / link));
    // Writing through "dentro" or "apunta.pdf" would have changed this file, and through
    // "fuera.pdf" the one outside.
    EXPECT_EQ(readFile(in / "real" / "x.pdf"), "original");
    EXPECT_EQ(readFile(outside / "secreto.txt"), "no debe salir");
}

TEST_F(GenericTest, AFailedCopyLeavesNoPartialTarget) {
    const Doc d = firstDocument();
    // The target exists as a folder with content: the rename into place fails.
    const fs::path blocked = root / "Integracion" / "ocupado.pdf";
    writeFile(blocked / "dentro.txt", "x");
    auto [status, reply] = call(json::array({"CopyFilesOnTargetPath", target, d.source, target + "\\ocupado.pdf"}));
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(reply[1].get<std::string>().empty());
    // The exact listing also shows that no temporary file was left beside the target.
    EXPECT_EQ(listing(root / "Integracion"), (std::set<std::string>{"ocupado.pdf", "ocupado.pdf/dentro.txt"}));

    // A parent that is a file: the folders cannot be made.
    writeFile(root / "Integracion" / "archivo", "x");
    // The file in the way must be neither replaced by a folder nor changed.
    EXPECT_EQ(call(json::array({"CopyFilesOnTargetPath", target, d.source, target + "\\archivo\\x.pdf"})).first, 1);
    EXPECT_EQ(readFile(root / "Integracion" / "archivo"), "x");
}

// Holds the process's file size limit low for a scope: a write beyond it
// fails with EFBIG halfway through a file, the way a full disk would.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because SIGXFSZ by default ends the process;
    // once ignored, the write just returns an error. Only the soft limit is lowered, so the
    // destructor can raise it again without privileges. Both settings belong to the whole process,
    // so every thread that writes files is under them.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal's handler, so no moment is left with the low limit
        // and the deadly default.
        setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_;
};

TEST_F(GenericTest, ACopyFailingHalfwayLeavesTheTargetAsItWas) {
    // Three times the limit set below, so the copy fails after about 1 MiB. It has to be written
    // before the limit applies.
    writeFile(root / "GRANDE" / "DOC", std::string(3 * 1024 * 1024, 'g'));
    writeFile(root / "Integracion" / "previo" / "doc.pdf", "version anterior");
    // Declared outside the block so that the results outlive the limit, and the disk is checked
    // with normal settings again.
    std::pair<int, json> fresh, replaced;
    {
        FileSizeLimit limit(1024 * 1024);
        fresh =
            call(json::array({"CopyFilesOnTargetPath", target, base + "\\GRANDE\\DOC", target + "\\nuevo\\doc.pdf"}));
        replaced =
            call(json::array({"CopyFilesOnTargetPath", target, base + "\\GRANDE\\DOC", target + "\\previo\\doc.pdf"}));
    }
    // Lies beside "Integracion", where `TearDown` does not reach.
    fs::remove_all(root / "GRANDE");
    EXPECT_EQ(fresh.first, 1);
    EXPECT_EQ(replaced.first, 1);
    // The folder "nuevo" made for the failed copy remains, but empty: neither a partial document
    // nor a temporary file is in it.
    EXPECT_EQ(listing(root / "Integracion"), (std::set<std::string>{"nuevo", "previo", "previo/doc.pdf"}));
    // Compared with `==` inside EXPECT_TRUE, so a failure does not print a content that could be
    // very long.
    EXPECT_TRUE(readFile(root / "Integracion" / "previo" / "doc.pdf") == "version anterior");
}

TEST_F(GenericTest, AnotherCompanysUserCannotTouchThisCompanysFiles) {
    const Doc d = firstDocument();
    const std::string beto = client->signOn("beto", "clave-beto", 2);
    writeFile(root / "Integracion" / "queda.pdf", "x");
    // Signed on properly for company 2, "beto" gets a normal answer whose result is the refusal,
    // because the paths belong to company 1.
    EXPECT_EQ(call(json::array({"CleanFilesOnTargetPath", target}), beto, 2).first, 1);
    EXPECT_EQ(call(json::array({"CopyFilesOnTargetPath", target, d.source, d.target}), beto, 2).first, 1);
    EXPECT_EQ(call(json::array({"VeriFyPathOnDataBase", 1}), beto, 2).first, 1);
    // Here the company of the call itself is not the user's, and the refusal is an HTTP 403. It
    // goes straight to the client because `call` expects 200.
    EXPECT_EQ(client->generic(beto, 1, json::array({"CleanFilesOnTargetPath", target})).status, 403);
    EXPECT_EQ(listing(root / "Integracion"), std::set<std::string>{"queda.pdf"});
}

TEST_F(GenericTest, ABasePathEndingInABackslashGivesTwoBeforeIntegracion) {
    const fs::path store = server->dir() / "barra";
    // The base already ends in a backslash and the separator is added all the same, so the
    // accepted folder has two: "D:\Docs\" plus "\Integracion".
    server->addCompany({11, "Barra", "D:\\Docs\\", store});
    server->addUser("fede", "clave-fede", {11});
    writeFile(store / "NODO" / "HIJO", "contenido");
    const std::string t = client->signOn("fede", "clave-fede", 11);
    EXPECT_EQ(call(json::array({"VeriFyPathOnDataBase", 11}), t, 11).second[2], "D:\\Docs\\");
    const std::string folder = "D:\\Docs\\\\Integracion";
    EXPECT_EQ(call(json::array({"CleanFilesOnTargetPath", folder}), t, 11).second[1], true);
    auto [status, reply] =
        call(json::array({"CopyFilesOnTargetPath", folder, "D:\\Docs\\\\NODO\\HIJO", folder + "\\a\\b.pdf"}), t, 11);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reply[1], true) << reply.dump();
    EXPECT_EQ(readFile(store / "Integracion" / "a" / "b.pdf"), "contenido");
    // The tidier form with one separator names the same folder to Windows, yet is refused because
    // it is not the text the server builds.
    EXPECT_EQ(call(json::array({"CleanFilesOnTargetPath", "D:\\Docs\\Integracion"}), t, 11).first, 1);
}

TEST_F(GenericTest, RefusesMalformedCallsAndUnknownVariantTags) {
    struct Case {
        const char* what;
        std::string body;
    };
    // Sent as raw text through `post`, since most of these could not be built as a request for
    // `call`. They fail in the layout or the variant tags, and so get HTTP 400 with an error text
    // instead of a result.
    const Case cases[] = {
        {"not JSON", "{\"args\": [[\"VeriFyPathOnDataBase\", 1]"},
        {"no args", "{}"},
        {"args not an array", R"({"args": 5})"},
        {"one argument", R"({"args": [["VeriFyPathOnDataBase", 1]]})"},
        {"request not an array", R"({"args": ["VeriFyPathOnDataBase", {"vt": "empty"}]})"},
        {"empty request", R"({"args": [[], {"vt": "empty"}]})"},
        {"unknown tag", R"({"args": [["VeriFyPathOnDataBase", {"vt": "i9", "value": 1}], {"vt": "empty"}]})"},
        {"tag not text", R"({"args": [["VeriFyPathOnDataBase", {"vt": 3}], {"vt": "empty"}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = client->post("methods/Generic", token, 1, c.body);
        EXPECT_EQ(r.status, 400);
        EXPECT_FALSE(r.body.value("error", "").empty()) << r.raw;
    }
    // An unknown command in a well-formed call is another matter: it gets the usual body, with
    // result 1.
    EXPECT_EQ(
        client->post("methods/Generic", token, 1, R"({"args": [["Desconocido"], {"vt": "empty"}]})").body.at("result"),
        1);
}

}  // namespace
