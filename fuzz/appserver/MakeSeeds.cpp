// Writes the seed corpus of the fuzzers: real requests as the module's
// connection sends them (sign-on, providers, each Generic command), with a
// token the fuzzed server accepts, and the bodies, paths and texts inside
// them. Run from the build: fuzz_seeds SEEDS_FOLDER
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "Database.h"
#include "FuzzServer.h"
#include "SampleSeeder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Root of the corpus, set by main before the first write; each fuzzer's seeds go into a subfolder
// named after its target.
fs::path seeds;

// Creates the target's folder on demand, so a new target needs no setup. A name used twice within
// one target replaces the earlier seed. Binary mode keeps CRLF, NUL and invalid UTF-8 exactly as
// given.
void write(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(seeds / target);
    std::ofstream(seeds / target / name, std::ios::binary) << bytes;
}

std::string base64(const std::string& text) {
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length from libsodium counts the closing NUL, so the string is cut there: "ana"
    // reserves 5 bytes and leaves the 4 of "YW5h".
    out.resize(out.find('\0'));
    return out;
}

const std::string server = "/VGnGpiob.VGnGpiobDmr/";
const std::string identity = "X-Server-Guid: {8810C981-1999-45B2-906A-0D762E45F9D7}\r\nX-Company: 1\r\n";

// Builds a complete POST around the body. `extra` must hold whole header fields, each ending in
// CRLF, because it is joined in just before Content-Type. An empty body still gets
// "Content-Length: 0".
std::string request(const std::string& route, const std::string& auth, const std::string& body,
                    const std::string& extra = "") {
    return "POST " + server + route + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + auth + "\r\n" + identity +
           extra + "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// A body in one chunk, then the last chunk with `trailer` (fields, each
// ending in CRLF).
std::string chunked(const std::string& body, const std::string& trailer) {
    char size[16];
    // Chunk sizes are hexadecimal: the 52 bytes of the VeriFyPathOnDataBase command go out under
    // "34". The body must not be empty, since a size of 0 would itself be the last chunk.
    std::snprintf(size, sizeof size, "%zx", body.size());
    return size + std::string("\r\n") + body + "\r\n0\r\n" + trailer + "\r\n";
}

// Puts the command first in "args", where bodyFuzz takes it from, followed by an empty variant:
// {"args":[command,{"vt":"empty"}]}.
std::string generic(const json& command) { return json{{"args", json::array({command, {{"vt", "empty"}}})}}.dump(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || sodium_init() < 0) return 2;
    seeds = argv[1];
    // The first document of the sample, as the fuzzed server seeds it.
    const fs::path scratch = fs::temp_directory_path() / "appserver-fuzz-seeds";
    // Drops what an interrupted run may have left, so the sample is seeded into an empty folder.
    fs::remove_all(scratch);
    const appserver::AppConfig config = appserver::AppConfig::defaults(scratch / "appserver.json");
    std::string node, child, ruta;
    {
        // The inner block ends the SQL session before the scratch folder is removed. Inside it the
        // order matters too: the schema is migrated, then seeded, then queried.
        fs::create_directories(scratch);
        soci::session sql;
        appserver::openSession(sql, config.alias("main"));
        appserver::migrate(sql);
        appserver::SampleSeeder(sql, {20, scratch / "storage", false}).run();
        // Only the first row is fetched, so the ordering decides which document the seeds name.
        // Trailing blanks of `ruta` are stripped further down; otherwise they would end up in the
        // target path.
        sql << "SELECT node, child, ruta_archivo FROM documents WHERE cod_empr = 1 ORDER BY filed_on, cod_docu",
            soci::into(node), soci::into(child), soci::into(ruta);
    }
    fs::remove_all(scratch);
    while (!ruta.empty() && ruta.back() == ' ') ruta.pop_back();

    const std::string bearer = "Bearer " + fuzzing::validToken();
    const std::string base = "D:\\Docs\\Empresa1", folder = base + "\\Integracion";
    const std::string source = base + "\\" + node + "\\" + child, target = folder + "\\" + ruta;
    const json params = json::array({{{"name", "P_COD_EMPR"}, {"type", "smallint"}, {"value", 1}},
                                     {{"name", "P_FEC_INIC"}, {"type", "string"}, {"value", "20240101"}},
                                     {{"name", "P_FEC_FINA"}, {"type", "string"}, {"value", "20240331"}}});
    // Each body is written twice, bare for the body fuzzer and inside a full request.
    // "verify-tagged" and "copy-bstr" repeat a plain command with one argument as a tagged
    // variant, "copy-link" aims at the folder name that pathFuzz plants as a link out of the root,
    // and "deep" is 40 nested arrays without any "args".
    const std::pair<const char*, std::string> bodies[] = {
        {"params", json{{"params", params}}.dump()},
        {"no-params", "{}"},
        {"verify", generic({"VeriFyPathOnDataBase", 1})},
        {"verify-tagged", generic({"VeriFyPathOnDataBase", {{"vt", "i2"}, {"value", 1}}})},
        {"clean", generic({"CleanFilesOnTargetPath", folder})},
        {"copy", generic({"CopyFilesOnTargetPath", folder, source, target})},
        {"copy-bstr", generic({"CopyFilesOnTargetPath", {{"vt", "bstr"}, {"value", folder}}, source, target})},
        {"copy-link", generic({"CopyFilesOnTargetPath", folder, source, folder + "\\salida\\x.pdf"})},
        {"copy-dotdot", generic({"CopyFilesOnTargetPath", folder, base + "\\..\\x", target})},
        {"nested", generic(json::array({"VeriFyPathOnDataBase", json::array({json::array({1, 2.5, nullptr, true})})}))},
        {"deep", std::string(40, '[') + std::string(40, ']')},
    };
    for (const auto& [name, body] : bodies) {
        write("body", name, body);
        // The seed's name picks the route: "params" and "no-params" both contain "params" and go
        // to the provider, the other nine to Generic. A new Generic body must therefore not have
        // "params" in its name.
        const bool provider = std::string(name).find("params") != std::string::npos;
        write("request", std::string(name),
              request(provider ? "providers/SPrvdrInfoBase" : "methods/Generic", bearer, body));
    }
    write("request", "employees", request("providers/SPrvdrGnInfoEmpty", bearer, ""));
    // Written by hand because request() makes only POSTs with credentials and identity fields.
    write("request", "health", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    write("request", "sign-on", request("session", "Basic " + base64("ana:clave-fuzz"), ""));
    write("request", "sign-on-wrong", request("session", "Basic " + base64("ana:otra"), ""));
    // The explicit length of 16 keeps the NUL inside the login; built from the bare literal, the
    // string would stop after "ana".
    write("request", "sign-on-nul", request("session", "Basic " + base64(std::string("ana\0x:clave-fuzz", 16)), ""));
    write("request", "sign-on-latin1", request("session", "Basic " + base64("ni\xF1o:clave-fuzz"), ""));
    // Framing: Transfer-Encodings to refuse, a lone chunked with and without
    // a trailer that tries to add headers, and HEAD.
    const std::string verify = generic({"VeriFyPathOnDataBase", 1});
    const std::string chunkedBody = chunked(verify, "");
    // Leaves out Authorization and the blank line that ends the headers, so each framing below can
    // add, omit or misplace fields itself.
    const std::string head = "POST " + server + "methods/Generic HTTP/1.1\r\nHost: 127.0.0.1\r\n" + identity;
    // Counts the plain body, not the chunked one, so in "te-chunked-length" the two ways of
    // finding the body's end disagree.
    const std::string length = "Content-Length: " + std::to_string(verify.size()) + "\r\n";
    const std::string auth = "Authorization: " + bearer + "\r\n";
    // The two trailer seeds leave one field out of the headers and send it after the last chunk:
    // Authorization in one, X-Company in the other. The latter cannot use `identity`, which
    // already holds X-Company, so it spells out the GUID field alone.
    const std::pair<const char*, std::string> framings[] = {
        {"te-chunked-identity", head + auth + "Transfer-Encoding: chunked, identity\r\n" + length + "\r\n" + verify},
        {"te-xchunked", head + auth + "Transfer-Encoding: xchunked\r\n" + length + "\r\n" + verify},
        {"te-identity-length", head + auth + "Transfer-Encoding: identity\r\n" + length + "\r\n" + verify},
        {"te-chunked-length", head + auth + "Transfer-Encoding: chunked\r\n" + length + "\r\n" + chunkedBody},
        {"te-gzip-chunked", head + auth + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunkedBody},
        {"te-chunked", head + auth + "Transfer-Encoding: chunked\r\n\r\n" + chunkedBody},
        {"trailer-authorization",
         head + "Transfer-Encoding: chunked\r\nTrailer: Authorization\r\n\r\n" + chunked(verify, auth)},
        {"trailer-company", "POST " + server + "methods/Generic HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                                "X-Server-Guid: {8810C981-1999-45B2-906A-0D762E45F9D7}\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n" +
                                chunked(verify, "X-Company: 1\r\n")},
        {"head-health", "HEAD /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"head-provider",
         "HEAD " + server + "providers/SPrvdrGnInfoEmpty HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + identity + "\r\n"},
    };
    for (const auto& [name, bytes] : framings) write("request", name, bytes);
    // The bytes FF and FE occur nowhere in valid UTF-8, so this alias arrives as undecodable text.
    write("request", "bad-alias",
          request("methods/Generic", bearer, generic({"VeriFyPathOnDataBase", 1}), "X-Alias: \xff\xfe\r\n"));

    // The names salida, dentro, apunta.pdf and enlace must match the links pathFuzz plants in its
    // store, or these seeds meet plain missing paths. "doubled" puts three separators of both
    // kinds in a row.
    const std::pair<const char*, std::string> paths[] = {
        {"source", source},
        {"target", target},
        {"target-link", folder + "\\salida\\x.pdf"},
        {"target-inside-link", folder + "\\dentro\\x.pdf"},
        {"target-is-link", folder + "\\apunta.pdf"},
        {"source-link", base + "\\enlace\\secreto"},
        {"doubled", base + "\\\\/NODO\\HIJO"},
    };
    for (const auto& [name, path] : paths) {
        // The first byte picks the base path; the fuzzed store's is "D:\Docs".
        std::string bytes(1, '\0');
        // Swaps the company's base for the fuzzed one, so each path must begin with `base`:
        // "D:\Docs\Empresa1\Integracion\apunta.pdf" becomes "D:\Docs\Integracion\apunta.pdf" after
        // the selector byte.
        bytes += "D:\\Docs" + path.substr(base.size());
        write("path", name, bytes);
    }
    // "overlong", "surrogate" and "latin1" are invalid UTF-8, while "c1" is valid but holds the
    // control character U+0085. Its literal is split because the "b" would otherwise be read as
    // another hex digit of the escape.
    const std::pair<const char*, std::string> texts[] = {
        {"ascii", "ana"},
        {"accents", "Peña Ñúñez"},
        {"nul", std::string("ana\0x", 5)},
        {"latin1", "ni\xF1o"},
        {"overlong", "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"c1",
         "a\xC2\x85"
         "b"},
        {"company", "007"},
    };
    for (const auto& [name, text] : texts) write("text", name, text);
    std::cout << "seeds written to " << seeds << '\n';
    return 0;
}
