// JSON bodies and the variants inside them: parsing within the limits, the
// check of every tag, the decoding of the Generic commands' arguments and
// the commands themselves on a folder of their own. Nothing but a 400 may
// escape, and every reply must be a valid one.
#include <sodium.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Database.h"
#include "FuzzServer.h"
#include "GenericCommands.h"
#include "HttpError.h"
#include "RequestLimits.h"
#include "TargetFolderLeases.h"
#include "Variant.h"

namespace fs = std::filesystem;
using fuzzing::require;
using nlohmann::json;
using namespace appserver;

namespace {

// A storage root of its own and a SQLite database for the folder leases
// beside it, removed at the end.
struct Fixture {
    fs::path dir = fs::temp_directory_path() / ("appserver-fuzz-body-" + std::to_string(::getpid()));
    fs::path root = dir / "storage";
    AppConfig config;
    std::unique_ptr<Database> database;
    std::unique_ptr<TargetFolderLeases> leases;
    Fixture() {
        fs::create_directories(root / "NODO");
        std::ofstream(root / "NODO" / "HIJO") << "documento";
        config = AppConfig::defaults(dir / "appserver.json");
        database = std::make_unique<Database>(config, 1);
        leases = std::make_unique<TargetFolderLeases>(*database, "main", config.leaseIdle);
    }
    ~Fixture() {
        leases.reset();
        database.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void decodeAll(const json& v) {
    variantInteger(v);
    variantText(v);
    if (v.is_array())
        for (const auto& e : v) decodeAll(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = sodium_init() >= 0;
    require(ready, "sodium_init");
    json body;
    try {
        body = parseJsonBody({reinterpret_cast<const char*>(data), size}, RequestLimits{});
        checkVariant(body);
    } catch (const HttpError& e) {
        require(e.status() == 400, "a parse refusal that is not 400");
        return 0;
    }
    require(json::parse(body.dump()) == body, "a body that does not read back as itself");
    decodeAll(body);
    if (body.is_object() && body.contains("args") && body["args"].is_array() && !body["args"].empty()) {
        const json& request = body["args"][0];
        GenericCommands::commandName(request);
        if (request.is_array() && !request.empty()) {
            Fixture& f = fixture();
            const CommandReply reply =
                GenericCommands({1, "fuzz", Company{1, "Fuzz", "D:\\Docs", f.root}, "fuzz"}, *f.leases).run(request);
            require(reply.status == 0 || reply.status == 1, "a status that is neither 0 nor 1");
            require(reply.reply.is_array() && reply.reply.size() >= 3, "a reply of fewer than three elements");
            reply.reply.dump();  // throws on a text that is not UTF-8
        }
    }
    return 0;
}
