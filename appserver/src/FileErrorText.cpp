/*
 * Words file errors in Spanish from their system code, putting the path concerned before the
 * reason.
 */
#include "FileErrorText.h"

#include <cerrno>
#include <stdexcept>

#include "FileFailure.h"

namespace appserver {

// Every code that FileFailure words specially for a source is handled here, so the default case
// gets its common wording and never speaks of a document. The FileFailure built there is not
// thrown.
std::string fileErrorReason(int code) {
    switch (code) {
        case ENOENT: return "no existe";
        case EACCES:
        case EPERM: return "permiso denegado";
        case ENOTDIR: return "una parte de la ruta no es una carpeta";
        case EISDIR: return "es una carpeta";
        case EEXIST: return "ya existe";
        case ENOSPC: return "no queda espacio en el disco";
        case EDQUOT: return "se agotó la cuota de disco";
        case EROFS: return "el disco es de solo lectura";
        case EXDEV: return "está en otro sistema de archivos";
        case EBUSY:
        case ETXTBSY: return "está en uso";
        // What documents and targets share (EIO, ENAMETOOLONG, ELOOP...).
        default: return FileFailure(FileFailure::Side::source, code, "").reason();
    }
}

// Each path appears only when set: with two, the text reads "Error de archivo en a (b): no
// existe".
std::string fileErrorText(const std::filesystem::filesystem_error& e) {
    std::string text = "Error de archivo";
    if (!e.path1().empty()) text += " en " + e.path1().string();
    if (!e.path2().empty()) text += " (" + e.path2().string() + ")";
    return text + ": " + fileErrorReason(e.code().value());
}

void throwFileError(const std::string& doing, const std::filesystem::path& path) {
    throw std::runtime_error("No se puede " + doing + " " + path.string() + ": " + fileErrorReason(errno));
}

}  // namespace appserver
