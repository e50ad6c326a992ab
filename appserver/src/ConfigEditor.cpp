/*
 * Loads the whole configuration as ordered JSON, lets the caller edit it in memory, and writes it
 * back through a temporary file renamed over the original. Nothing reaches the disk until save,
 * and a step that fails before the rename leaves the old file in place.
 */
#include "ConfigEditor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Descriptor.h"
#include "FileErrorText.h"

namespace appserver {
namespace fs = std::filesystem;

// The path is fixed as absolute here, so a later change of working folder cannot redirect save.
ConfigEditor::ConfigEditor(fs::path file) : file_(fs::absolute(std::move(file))) {
    std::ifstream in(file_);
    if (!in) throwFileError("leer la configuración", file_);
    try {
        json_ = nlohmann::ordered_json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("La configuración " + file_.string() + " no es JSON válido: " + e.what());
    }
    if (!json_.is_object()) throw std::runtime_error("La configuración " + file_.string() + " no es un objeto JSON");
}

void ConfigEditor::save() const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) throwFileError("leer los permisos de", file_);
    std::string temporary = file_.string() + ".XXXXXX";
    // mkstemp fills in the XXXXXX and creates the file beside the configuration, which keeps the
    // rename within one folder.
    Descriptor fd(::mkstemp(temporary.data()));
    if (!fd.valid()) throwFileError("crear un archivo temporal junto a", file_);
    const std::string text = json_.dump(2) + "\n";
    const auto fail = [&](const std::string& doing) {
        // unlink may overwrite errno, so the failing step's code is kept and put back for the
        // error report.
        const int code = errno;
        ::unlink(temporary.c_str());
        errno = code;
        throwFileError(doing, fs::path(temporary));
    };
    // The owner first: changing it may clear the mode's special bits.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd.get(), st.st_uid, st.st_gid) != 0)
        fail("dar el dueño de la configuración a");
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) fail("dar los permisos de la configuración a");
    if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) fail("escribir");
    // The data is flushed and the descriptor closed before the rename, so a write error that shows
    // up late still stops the replacement.
    if (::fsync(fd.get()) != 0 || !fd.close()) fail("escribir");
    if (::rename(temporary.c_str(), file_.c_str()) != 0) fail("reemplazar la configuración con");
}

}  // namespace appserver
