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

#include "FuzzServer.h"
#include "GenericCommands.h"
#include "HttpError.h"
#include "RequestLimits.h"
#include "Variant.h"

namespace fs = std::filesystem;
using fuzzing::require;
using nlohmann::json;
using namespace appserver;

namespace {

// A storage root of its own, removed at the end.
struct Root {
    fs::path path = fs::temp_directory_path() / ("appserver-fuzz-body-" + std::to_string(::getpid()));
    Root() {
        fs::create_directories(path / "NODO");
        std::ofstream(path / "NODO" / "HIJO") << "documento";
    }
    ~Root() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& root() {
    static const Root r;
    return r.path;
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
            const CommandReply reply = GenericCommands(1, Company{1, "Fuzz", "D:\\Docs", root()}).run(request);
            require(reply.status == 0 || reply.status == 1, "a status that is neither 0 nor 1");
            require(reply.reply.is_array() && reply.reply.size() >= 3, "a reply of fewer than three elements");
            reply.reply.dump();  // throws on a text that is not UTF-8
        }
    }
    return 0;
}
