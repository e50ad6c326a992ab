/*
 * Carries out the commands a client sends as a JSON array about its company's integration folder:
 * check the base path, empty the folder, copy a document into it, give it up. `run` reads the name
 * in element 0, `dispatch` picks the handler, and the folder handlers check arguments, company and
 * folder text before they touch the disk. Expected obstacles come back as replies with a false
 * flag; the rest is thrown and turned into a status-1 reply in `run`. Clean, copy and release
 * share the leases, keyed by the folder text: a run's clean takes the lease, its copies renew it
 * and its release ends it.
 */
#include "GenericCommands.h"

#include <fcntl.h>
#include <soci/soci.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <stdexcept>

#include "DatabaseUnavailable.h"
#include "DocumentFiles.h"
#include "FileFailure.h"
#include "HeldFolder.h"
#include "PathMapper.h"
#include "Variant.h"

namespace appserver {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Compared exactly, case included, and sent back as element 0 of a status-0 reply.
const std::string verifyName = "VeriFyPathOnDataBase";
const std::string cleanName = "CleanFilesOnTargetPath";
const std::string copyName = "CopyFilesOnTargetPath";
const std::string releaseName = "ReleaseTargetPath";

// A command that cannot be carried out; its text becomes a status-1 reply.
class CommandFailed : public std::runtime_error {
public:
    // The kind defaults to `server`, which covers malformed requests and unconfigured companies; a
    // throw about the folder itself passes `target`.
    explicit CommandFailed(const std::string& text, FailureKind kind = FailureKind::server)
        : std::runtime_error(text), kind_(kind) {}
    FailureKind kind() const noexcept { return kind_; }

private:
    FailureKind kind_;
};

// The commands on the target folder tell what a failure is caused by.
bool carriesKind(const std::string& command) {
    // False for the verify command and for unknown names, so their replies keep three elements.
    return command == cleanName || command == copyName || command == releaseName;
}

// The status is 0 even with a false flag: copying a document that does not exist gives 0 and
// [name, false, text, kind], not status 1.
CommandReply done(const std::string& command, bool flag, const std::string& text,
                  FailureKind kind = FailureKind::none) {
    json reply = json::array({command, flag, text});
    if (carriesKind(command)) reply.push_back(kindText(kind));
    return {0, std::move(reply), {}};
}

// `detail` stays out of the JSON and travels beside it, so the system's own text does not reach
// the client.
CommandReply failed(const std::string& command, const std::string& text, FailureKind kind, std::string detail = {}) {
    json reply = json::array({text, text, ""});
    if (carriesKind(command)) reply.push_back(kindText(kind));
    return {1, std::move(reply), std::move(detail)};
}

// Indexes count the command name as 0, so the first argument is 1. `what` is a Spanish noun phrase
// with its article, made to fit both messages. An empty text passes here.
std::string textArgument(const json& request, std::size_t index, const char* what) {
    if (request.size() <= index) throw CommandFailed(std::string("Falta ") + what + " en la solicitud");
    auto text = variantText(request[index]);
    if (!text) throw CommandFailed(std::string("La solicitud no trae ") + what + " como texto");
    return *text;
}

bool isGuid(const std::string& text) {
    // 38 is 32 hexadecimal digits, 4 dashes and 2 braces. With the opening brace at 0, the first
    // group fills 1 to 8, which puts the dashes at 9, 14, 19 and 24.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        // The cast matters: `isxdigit` is undefined for a negative `char`, which a non-ASCII byte
        // can be.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// The run's id, when the request carries one: older modules send none (or
// an empty value), and then no lease is involved.
std::optional<std::string> runIdArgument(const json& request, std::size_t index) {
    if (request.size() <= index) return std::nullopt;
    const json& v = request[index];
    // A missing element, a null, an "empty" variant and, below, an empty text all mean no run id.
    // Anything else must be a well-formed id, or the command is refused rather than run without a
    // lease.
    if (v.is_null() || (v.is_object() && v.value("vt", "") == "empty")) return std::nullopt;
    const auto text = variantText(v);
    if (!text) throw CommandFailed("La solicitud no trae el identificador de la integración como texto");
    if (text->empty()) return std::nullopt;
    if (!isGuid(*text))
        throw CommandFailed("El identificador de la integración " + *text +
                            " no tiene la forma {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    return text;
}

// The company's "Integracion" folder, created when missing and opened from
// the root's descriptor; never a link, so cleaning it cannot reach anything
// else, and held open, so a link swapped in for it later changes nothing.
HeldFolder openTargetFolder(const HeldFolder& root, const PathMapper& mapper) {
    const std::string name = PathMapper::targetFolderName;
    HeldFolder folder = root.child(name);
    // `child` leaves the errno of its failed open in place, and this test and the ones below rely
    // on it.
    if (!folder.valid() && errno == ENOENT) {
        // EEXIST is accepted because another request may create the folder between the failed open
        // and this call; the second `child` then opens whichever folder is there.
        if (::mkdirat(root.fd(), name.c_str(), 0777) != 0 && errno != EEXIST)
            throwFileFailure(FileFailure::Side::target, "No se puede crear la carpeta", root.shown() / name);
        folder = root.child(name);
    }
    if (folder.valid()) return folder;
    // Saved because `isLink` and the building of texts may change errno, and put back before
    // `throwFileFailure`, which reads it.
    const int error = errno;
    // A link can also make the open fail with ENOTDIR, depending on the call used, so `isLink` is
    // asked before ENOTDIR is taken to mean a plain non-folder.
    if (error == ELOOP || root.isLink(name))
        throw CommandFailed("La carpeta " + mapper.targetFolderText() + " es un enlace y no se usa",
                            FailureKind::target);
    if (error == ENOTDIR)
        throw CommandFailed("La carpeta " + mapper.targetFolderText() + " no es una carpeta", FailureKind::target);
    errno = error;
    throwFileFailure(FileFailure::Side::target, "No se puede abrir la carpeta", root.shown() / name);
}

void requireTargetFolder(const PathMapper& mapper, const std::string& sent) {
    // An exact text comparison: another spelling of the same folder is refused. This also gives
    // all runs of a company the same lease key.
    if (sent != mapper.targetFolderText())
        throw CommandFailed("La carpeta de destino " + sent + " no es la carpeta de integración de la empresa (" +
                                mapper.targetFolderText() + ")",
                            FailureKind::target);
}

// What keeps a document from being copied, before anything is written:
// empty when it can be.
std::optional<CommandReply> sourceProblem(const OpenedDocument& document, const std::string& source) {
    switch (document.state) {
        case OpenedDocument::State::missing:
            return done(copyName, false, "No existe el documento " + source, FailureKind::document);
        case OpenedDocument::State::notAFile:
            return done(copyName, false, "El documento " + source + " no es un archivo", FailureKind::document);
        case OpenedDocument::State::regular: break;
    }
    return std::nullopt;
}

// Hour and minute in the server's time zone, without the date. "HH:MM" and its terminator take 6
// of the 8 bytes.
std::string localHourMinute(std::chrono::system_clock::time_point t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &tm);
    return text;
}

}  // namespace

// The leases are held by reference and must outlive this object.
GenericCommands::GenericCommands(CommandCaller caller, TargetFolderLeases& leases)
    : caller_(std::move(caller)), leases_(leases) {}

std::string GenericCommands::commandName(const json& request) {
    // `run` calls this before its `try`, so a request of the wrong shape yields an empty name
    // here, which `dispatch` then refuses.
    if (!request.is_array() || request.empty()) return "";
    return variantText(request[0]).value_or("");
}

bool GenericCommands::isCommand(const std::string& name) {
    return name == verifyName || name == cleanName || name == copyName || name == releaseName;
}

CommandReply GenericCommands::run(const json& request) const {
    const std::string name = commandName(request);
    const std::string named = " (solicitud " + caller_.requestId + ")";
    // The specific handlers must come before `std::exception`, a base of CommandFailed,
    // FileFailure and the filesystem and SOCI errors; placed later, they would lose their kind and
    // their own text.
    try {
        return dispatch(name, request);
    } catch (const PathRefused& e) {
        return failed(name, e.what(), FailureKind::document);
    } catch (const CommandFailed& e) {
        return failed(name, e.what(), e.kind());
    } catch (const FileFailure& e) {
        return failed(name, "No se pudo completar " + name + ": " + e.reason(), e.kind(), e.what());
    } catch (const fs::filesystem_error& e) {
        const FileFailure f(e);
        return failed(name, "No se pudo completar " + name + ": " + f.reason(), f.kind(), f.what());
    } catch (const DatabaseUnavailable&) {
        throw;
    } catch (const soci::soci_error& e) {
        // A lost connection leaves like DatabaseUnavailable. Other database errors are answered
        // with the request id, and the database's message goes to the detail.
        if (connectionLost(e)) throw;
        return failed(name, "Error de la base de datos" + named, FailureKind::server,
                      "base de datos: " + e.get_error_message());
    } catch (const std::exception& e) {
        return failed(name, "Error interno del servidor" + named, FailureKind::server, e.what());
    }
}

CommandReply GenericCommands::dispatch(const std::string& name, const json& request) const {
    if (name == verifyName) return verifyPath(request);
    if (name == cleanName) return cleanTarget(request);
    if (name == copyName) return copyDocument(request);
    if (name == releaseName) return releaseTarget(request);
    throw CommandFailed(name.empty() ? "La solicitud no trae el nombre del comando" : "Comando desconocido: " + name);
}

// The reference points into `caller_`, so it lasts as long as this object. `verifyPath` tests the
// same two conditions itself, because there they are a status-0 answer instead of a failure.
const Company& GenericCommands::company() const {
    const std::string empresa = "La empresa " + std::to_string(caller_.company);
    if (!caller_.registered) throw CommandFailed(empresa + " no está registrada en el servidor");
    if (caller_.registered->basePath.empty()) throw CommandFailed(empresa + " no tiene una ruta base configurada");
    return *caller_.registered;
}

bool GenericCommands::storageReachable() const {
    // With the error code overload, a path that cannot be examined gives false instead of an
    // exception.
    std::error_code ec;
    return caller_.registered && fs::is_directory(caller_.registered->storageRoot, ec);
}

std::string GenericCommands::heldText(const std::string& folder, const LeaseHolder& holder) const {
    return "La carpeta " + folder + " está en uso por otra integración (usuario " + holder.login + ", desde " +
           localHourMinute(holder.takenAt) + ")";
}

CommandReply GenericCommands::verifyPath(const json& request) const {
    // A missing argument and one that is not an integer both end in the same refusal.
    const auto code = request.size() > 1 ? variantInteger(request[1]) : std::nullopt;
    if (!code) throw CommandFailed("La solicitud no trae el código de la empresa como número entero");
    // The code sent must match the session's company, so a client cannot ask for another company's
    // path.
    if (*code != caller_.company)
        throw CommandFailed("La empresa " + std::to_string(*code) + " no es la empresa de la sesión (" +
                            std::to_string(caller_.company) + ")");
    const std::string empresa = "La empresa " + std::to_string(caller_.company);
    const auto& c = caller_.registered;
    if (!c) return done(verifyName, false, empresa + " no está registrada en el servidor");
    if (c->basePath.empty()) return done(verifyName, false, empresa + " no tiene una ruta base configurada");
    if (!storageReachable())
        return done(verifyName, false, "No se puede acceder al almacenamiento de la ruta base " + c->basePath);
    // On success the text is the base path itself, not a sentence.
    return done(verifyName, true, c->basePath);
}

// With a run id the folder is taken for the run before anything in it is
// removed, so a second run cannot clean away the copies of one under way.
CommandReply GenericCommands::cleanTarget(const json& request) const {
    const std::string sent = textArgument(request, 1, "la carpeta de destino");
    const auto runId = runIdArgument(request, 2);
    const Company& c = company();
    const PathMapper mapper(c.basePath, c.storageRoot);
    requireTargetFolder(mapper, sent);
    // Opened before the lease is taken, so unreachable storage does not leave the folder reserved.
    const HeldFolder root = HeldFolder::open(c.storageRoot);
    if (!root.valid())
        return done(cleanName, false, "No se puede acceder al almacenamiento de la ruta base " + c.basePath,
                    FailureKind::target);
    if (runId) {
        // A returned holder means the lease was not obtained. Without a run id the leases are not
        // consulted at all.
        if (const auto holder = leases_.take(sent, *runId, caller_.login))
            return done(cleanName, false, heldText(sent, *holder), FailureKind::target);
    }
    try {
        // Nested entries count too: a folder holding two files adds 3. A folder just created gives
        // 0 and still counts as done.
        const std::size_t removed = openTargetFolder(root, mapper).removeContents();
        return done(cleanName, true,
                    "Carpeta " + sent + " limpia: " + std::to_string(removed) + " elementos eliminados");
    } catch (const FileFailure& e) {
        // Nothing of a cleaning is a document's own.
        const FailureKind kind = e.kind() == FailureKind::server ? FailureKind::server : FailureKind::target;
        // Caught here so that the text names the folder; a CommandFailed from `openTargetFolder`
        // passes on to `run`.
        return failed(cleanName, "No se pudo limpiar la carpeta " + sent + ": " + e.reason(), kind, e.what());
    }
}

// With a run id the copy is made only while the run still holds the folder.
CommandReply GenericCommands::copyDocument(const json& request) const {
    const std::string folder = textArgument(request, 1, "la carpeta de destino");
    const std::string source = textArgument(request, 2, "la ruta de origen");
    const std::string target = textArgument(request, 3, "la ruta de destino");
    const auto runId = runIdArgument(request, 4);
    const Company& c = company();
    const PathMapper mapper(c.basePath, c.storageRoot);
    requireTargetFolder(mapper, folder);
    const auto sourceSegments = mapper.sourceSegments(source);
    const auto targetSegments = mapper.targetSegments(target);  // refused before anything is looked at
    const HeldFolder root = HeldFolder::open(c.storageRoot);
    if (!root.valid())
        return done(copyName, false, "No se puede acceder al almacenamiento de la ruta base " + c.basePath,
                    FailureKind::target);
    // Renewed before the document is opened. A refusal here means that nothing has been read or
    // written for this copy.
    if (runId && !leases_.renew(folder, *runId))
        return done(copyName, false, "La integración ya no tiene reservada la carpeta " + folder, FailureKind::server);
    try {
        const OpenedDocument document = openDocument(root, sourceSegments, source);
        // Checked before `openTargetFolder`, which may create the folder, so a missing document
        // leaves the disk unchanged.
        if (auto problem = sourceProblem(document, source)) return *problem;
        copyIntoFolder(document, openTargetFolder(root, mapper), targetSegments, target);
    } catch (const FileFailure& e) {
        // The failure's own kind is passed on, since it may come from reading the document or from
        // writing the copy.
        return failed(copyName, "No se pudo copiar el documento " + source + " en " + target + ": " + e.reason(),
                      e.kind(), e.what());
    }
    return done(copyName, true, "Documento copiado en " + target);
}

CommandReply GenericCommands::releaseTarget(const json& request) const {
    const std::string folder = textArgument(request, 1, "la carpeta de destino");
    const auto runId = runIdArgument(request, 2);
    // Unlike clean and copy, release has no meaning without a run id, so its absence is an error.
    if (!runId) throw CommandFailed("Falta el identificador de la integración en la solicitud");
    const Company& c = company();
    requireTargetFolder(PathMapper(c.basePath, c.storageRoot), folder);
    // The storage is not opened, so a lease can be given up while the disk is unreachable. The
    // reply is the same whatever the lease's state was.
    leases_.release(folder, *runId);
    return done(releaseName, true, "");
}

}  // namespace appserver
