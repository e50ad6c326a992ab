/*
 * Keeps a system error code with the side it struck, and derives from the pair both who is at
 * fault and a Spanish reason. The text given at construction stays apart as what().
 * throwFileFailure builds one from errno; the other constructors take the code from their caller
 * or from a filesystem_error.
 */
#include "FileFailure.h"

#include <cerrno>
#include <system_error>

namespace appserver {

namespace {

using Side = FileFailure::Side;

// Errors of the server's own resources: neither the document nor the
// target is at fault.
bool serverResource(int code) {
    // kind() asks this first, so running out of descriptors while opening a document is the
    // server's failure and not the document's.
    return code == ENOMEM || code == EMFILE || code == ENFILE || code == ENOBUFS || code == EAGAIN || code == EINTR;
}

// Errors on the target's side that only this row's path gives (a name
// taken by a folder, a path too long, a file too large): the next rows may
// well succeed.
bool rowOwn(int code) {
    return code == ENOTDIR || code == EISDIR || code == EEXIST || code == ENOTEMPTY || code == ENAMETOOLONG ||
           code == EFBIG || code == ELOOP || code == EINVAL;
}

// An empty result means that this side has no wording of its own for the code, and reason() then
// turns to commonReason.
std::string targetReason(int code) {
    switch (code) {
        case ENOSPC: return "no queda espacio en el disco de destino";
        case EDQUOT: return "se agotó la cuota de disco en el destino";
        case EACCES:
        case EPERM: return "no hay permiso para escribir en la carpeta de destino";
        case EROFS: return "el disco de destino es de solo lectura";
        case ENOENT: return "la carpeta de destino ya no existe";
        case ENOTDIR: return "una parte de la ruta de destino no es una carpeta";
        case EISDIR:
        case EEXIST:
        case ENOTEMPTY: return "ya existe una carpeta con ese nombre en el destino";
        case EFBIG: return "el documento es demasiado grande para el disco de destino";
        case EBUSY:
        case ETXTBSY: return "el destino está en uso";
        default: return {};
    }
}

std::string sourceReason(int code) {
    switch (code) {
        case ENOENT: return "el documento ya no existe";
        case EACCES:
        case EPERM: return "no hay permiso para leer el documento";
        case ENOTDIR: return "una parte de la ruta de origen no es una carpeta";
        case EISDIR: return "la ruta de origen es una carpeta";
        case EBUSY:
        case ETXTBSY: return "el documento está en uso";
        default: return {};
    }
}

// What holds on either side.
std::string commonReason(int code) {
    // The default case names the number, so reason() has a text for any code.
    switch (code) {
        case EIO: return "error de lectura o escritura en el disco";
        case ENAMETOOLONG: return "la ruta es demasiado larga";
        case ELOOP: return "la ruta pasa por demasiados enlaces";
        case EMFILE:
        case ENFILE: return "el servidor tiene demasiados archivos abiertos";
        case ENOMEM:
        case ENOBUFS: return "el servidor no tiene memoria suficiente";
        case EAGAIN: return "el recurso no está disponible por ahora";
        case EINTR: return "la operación fue interrumpida";
        case ESTALE:
        case ETIMEDOUT:
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ECONNRESET: return "se perdió la conexión con el almacenamiento";
        case EINVAL: return "el sistema no admite la operación en esa ruta";
        default: return "error del sistema número " + std::to_string(code);
    }
}

}  // namespace

FileFailure::FileFailure(Side side, int code, const std::string& detail)
    : std::runtime_error(detail), side_(side), code_(code) {}

// A filesystem_error does not say which side failed, so it counts as the target's. For a source,
// the constructor that takes a side is needed.
FileFailure::FileFailure(const std::filesystem::filesystem_error& e)
    : FileFailure(Side::target, e.code().value(), e.what()) {}

// The order matters. EMFILE is the server's on either side; after that, whatever fails on the
// source is the document's. On the target, EISDIR is still the document's, while ENOSPC is the
// target's because the next rows would meet it too.
FailureKind FileFailure::kind() const {
    if (serverResource(code_)) return FailureKind::server;
    if (side_ == Side::source || rowOwn(code_)) return FailureKind::document;
    return FailureKind::target;
}

// EACCES reads differently for a source and a target, while EIO has no entry in either list and
// gets the common text.
std::string FileFailure::reason() const {
    std::string text = side_ == Side::source ? sourceReason(code_) : targetReason(code_);
    return text.empty() ? commonReason(code_) : text;
}

void throwFileFailure(FileFailure::Side side, const std::string& what, const std::filesystem::path& path) {
    // Copied before the message is built, since that work may change errno.
    const int code = errno;
    throw FileFailure(side, code, what + " " + path.string() + ": " + std::generic_category().message(code));
}

}  // namespace appserver
