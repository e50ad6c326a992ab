// The mapping of the Windows paths a client sends onto a storage root with
// links planted in it, the opening of a source and the copy that walks a
// target's folders, all from the root's descriptor. A source opened must
// lie inside the root (links lead out of it only); a copy must
// end as a regular file under "Integracion" with no link on its way, or be
// refused.
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "DocumentFiles.h"
#include "FileFailure.h"
#include "FuzzServer.h"
#include "HeldFolder.h"
#include "PathMapper.h"

namespace fs = std::filesystem;
using fuzzing::require;
using namespace appserver;

namespace {

struct Store {
    fs::path top, root, outside;
    Store() {
        top = fs::temp_directory_path() / ("appserver-fuzz-path-" + std::to_string(::getpid()));
        root = top / "raiz";
        outside = top / "fuera";
        fs::create_directories(root / "NODO");
        fs::create_directories(outside);
        std::ofstream(root / "NODO" / "HIJO") << "documento";
        std::ofstream(outside / "secreto") << "no debe salir";
        fs::create_directory_symlink(outside, root / "enlace");
        fs::create_directory_symlink(root / "NODO", root / "atajo");
    }
    ~Store() {
        std::error_code ec;
        fs::remove_all(top, ec);
    }
    // Integracion afresh for each input, with a link out, a link in and a file.
    void plant() const {
        const fs::path i = root / "Integracion";
        fs::remove_all(i);
        fs::create_directories(i / "real");
        fs::create_directory_symlink(outside, i / "salida");
        fs::create_directory_symlink(i / "real", i / "dentro");
        fs::create_symlink(i / "real" / "x.pdf", i / "apunta.pdf");
        std::ofstream(i / "real" / "x.pdf") << "x";
    }
};

bool noLinkBelow(const fs::path& folder, const fs::path& p) {
    fs::path current = folder;
    for (auto it = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end()).second; it != p.end(); ++it) {
        current /= *it;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(current, ec))) return false;
    }
    return true;
}

const char* const bases[] = {"D:\\Docs", "D:\\Docs\\", "\\\\docs\\rrhh\\empresa2", "C:"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Store store;
    if (size < 1) return 0;
    const PathMapper mapper(bases[data[0] % 4], store.root);
    const std::string sent(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        for (const auto& s : PathMapper::segmentsAfter(mapper.basePath(), sent))
            require(
                !s.empty() && s != "." && s != ".." && s.find_first_of(std::string(":\\/\0", 4)) == std::string::npos,
                "a segment let through: " + s);
    } catch (const PathRefused&) {
    }
    const HeldFolder root = HeldFolder::open(store.root);
    require(root.valid(), "the root cannot be opened");
    try {
        const auto segments = mapper.sourceSegments(sent);
        const OpenedDocument document = openDocument(root, segments, sent);
        struct stat secret {};
        require(::stat((store.outside / "secreto").c_str(), &secret) == 0, "the outside file is gone");
        require(document.state == OpenedDocument::State::missing || document.status.st_ino != secret.st_ino ||
                    document.status.st_dev != secret.st_dev,
                "a source opened outside the root");
    } catch (const PathRefused&) {
    } catch (const FileFailure&) {
        // A name too long: refused by the system.
    }
    store.plant();
    try {
        const auto segments = mapper.targetSegments(sent);
        fs::path p = store.root / "Integracion";
        for (const auto& s : segments) p /= s;
        const OpenedDocument document = openDocument(root, {"NODO", "HIJO"}, sent);
        copyIntoFolder(document, root.child("Integracion"), segments, sent);
        struct stat st {};
        require(p.native().size() >= PATH_MAX || (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)),
                "a copy that is not a regular file at its target");
        require(noLinkBelow(store.root / "Integracion", p), "a copy through a link");
    } catch (const PathRefused&) {
    } catch (const FileFailure&) {
        // A name too long, a file where a folder should be: refused by the system.
    } catch (const FileFailure&) {
        // The same met by the copy itself (its temporary name too long, say).
    }
    std::ifstream secret(store.outside / "secreto");
    std::string text((std::istreambuf_iterator<char>(secret)), {});
    require(text == "no debe salir" && fs::directory_iterator(store.outside) != fs::directory_iterator() &&
                std::distance(fs::directory_iterator(store.outside), fs::directory_iterator()) == 1,
            "something written outside the root");
    return 0;
}
