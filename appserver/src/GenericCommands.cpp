#include "GenericCommands.h"

#include <stdexcept>

#include "DocumentFiles.h"
#include "PathMapper.h"
#include "Variant.h"

namespace appserver {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string verifyName = "VeriFyPathOnDataBase";
const std::string cleanName = "CleanFilesOnTargetPath";
const std::string copyName = "CopyFilesOnTargetPath";

// A command that cannot be carried out; its text becomes a status-1 reply.
class CommandFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

CommandReply done(const std::string& command, bool flag, const std::string& text) {
    return {0, json::array({command, flag, text})};
}

CommandReply failed(const std::string& text) { return {1, json::array({text, text, ""})}; }

std::string textArgument(const json& request, std::size_t index, const char* what) {
    if (request.size() <= index) throw CommandFailed(std::string("Falta ") + what + " en la solicitud");
    auto text = variantText(request[index]);
    if (!text) throw CommandFailed(std::string("La solicitud no trae ") + what + " como texto");
    return *text;
}

// The company's "Integracion" folder, created when missing; never a link,
// so cleaning it cannot reach anything else.
fs::path ensureTargetFolder(const PathMapper& mapper) {
    const fs::path folder = mapper.targetFolder();
    const fs::file_status status = fs::symlink_status(folder);
    if (fs::is_symlink(status))
        throw PathRefused("La carpeta " + mapper.targetFolderText() + " es un enlace y no se usa");
    if (!fs::exists(status)) {
        fs::create_directory(folder);
    } else if (!fs::is_directory(status)) {
        throw CommandFailed("La carpeta " + mapper.targetFolderText() + " no es una carpeta");
    }
    return folder;
}

void requireTargetFolder(const PathMapper& mapper, const std::string& sent) {
    if (sent != mapper.targetFolderText())
        throw PathRefused("La carpeta de destino " + sent + " no es la carpeta de integración de la empresa (" +
                          mapper.targetFolderText() + ")");
}

}  // namespace

GenericCommands::GenericCommands(int sessionCompany, std::optional<Company> company)
    : sessionCompany_(sessionCompany), company_(std::move(company)) {}

std::string GenericCommands::commandName(const json& request) {
    if (!request.is_array() || request.empty()) return "";
    return variantText(request[0]).value_or("");
}

CommandReply GenericCommands::run(const json& request) const {
    const std::string name = commandName(request);
    try {
        if (name == verifyName) return verifyPath(request);
        if (name == cleanName) return cleanTarget(request);
        if (name == copyName) return copyDocument(request);
        return failed(name.empty() ? "La solicitud no trae el nombre del comando" : "Comando desconocido: " + name);
    } catch (const PathRefused& e) {
        return failed(e.what());
    } catch (const CommandFailed& e) {
        return failed(e.what());
    } catch (const fs::filesystem_error& e) {
        // Its own text names the server's folders: only the system's reason goes out.
        return failed("No se pudo completar " + name + ": " + e.code().message());
    }
    // Anything else is a fault of the server, answered as such by the router.
}

const Company& GenericCommands::company() const {
    if (!company_)
        throw CommandFailed("La empresa " + std::to_string(sessionCompany_) + " no está registrada en el servidor");
    if (company_->basePath.empty())
        throw CommandFailed("La empresa " + std::to_string(sessionCompany_) + " no tiene una ruta base configurada");
    return *company_;
}

bool GenericCommands::storageReachable() const {
    std::error_code ec;
    return company_ && fs::is_directory(company_->storageRoot, ec);
}

CommandReply GenericCommands::verifyPath(const json& request) const {
    const auto code = request.size() > 1 ? variantInteger(request[1]) : std::nullopt;
    if (!code) return failed("La solicitud no trae el código de la empresa como número entero");
    if (*code != sessionCompany_)
        return failed("La empresa " + std::to_string(*code) + " no es la empresa de la sesión (" +
                      std::to_string(sessionCompany_) + ")");
    const std::string empresa = "La empresa " + std::to_string(sessionCompany_);
    if (!company_) return done(verifyName, false, empresa + " no está registrada en el servidor");
    if (company_->basePath.empty()) return done(verifyName, false, empresa + " no tiene una ruta base configurada");
    if (!storageReachable())
        return done(verifyName, false, "No se puede acceder al almacenamiento de la ruta base " + company_->basePath);
    return done(verifyName, true, company_->basePath);
}

CommandReply GenericCommands::cleanTarget(const json& request) const {
    const std::string sent = textArgument(request, 1, "la carpeta de destino");
    const Company& c = company();
    const PathMapper mapper(c.basePath, c.storageRoot);
    requireTargetFolder(mapper, sent);
    if (!storageReachable())
        return done(cleanName, false, "No se puede acceder al almacenamiento de la ruta base " + c.basePath);
    try {
        const std::size_t removed = removeContents(ensureTargetFolder(mapper));
        return done(cleanName, true,
                    "Carpeta " + sent + " limpia: " + std::to_string(removed) + " elementos eliminados");
    } catch (const fs::filesystem_error& e) {
        return failed("No se pudo limpiar la carpeta " + sent + ": " + e.code().message());
    }
}

CommandReply GenericCommands::copyDocument(const json& request) const {
    const std::string folder = textArgument(request, 1, "la carpeta de destino");
    const std::string source = textArgument(request, 2, "la ruta de origen");
    const std::string target = textArgument(request, 3, "la ruta de destino");
    const Company& c = company();
    const PathMapper mapper(c.basePath, c.storageRoot);
    requireTargetFolder(mapper, folder);
    const fs::path from = mapper.mapSource(source);
    mapper.mapTarget(target);  // refused before anything is looked at
    if (!storageReachable())
        return done(copyName, false, "No se puede acceder al almacenamiento de la ruta base " + c.basePath);
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return done(copyName, false, "No existe el documento " + source);
    try {
        ensureTargetFolder(mapper);
        copyIntoFolder(from, mapper.targetFolder(), mapper.targetSegments(target), target);
    } catch (const fs::filesystem_error& e) {
        return failed("No se pudo copiar el documento " + source + " en " + target + ": " + e.code().message());
    }
    return done(copyName, true, "Documento copiado en " + target);
}

}  // namespace appserver
