// The mapping of the Windows paths a client sends onto a storage root with
// links planted in it, and the copy that walks a target's folders. A mapped
// source must resolve inside the root; a mapped target must lie under
// "Integracion" with no link on its way; a copy must end as a regular file
// there or be refused.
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

bool lexicallyUnder(const fs::path& p, const fs::path& folder) {
    auto [f, q] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
    return f == folder.end();
}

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
    try {
        const fs::path p = mapper.mapSource(sent);
        require(lexicallyUnder(p, store.root), "a source mapped outside the root");
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(p, ec);
        require(ec || lexicallyUnder(resolved, fs::weakly_canonical(store.root)),
                "a source resolving outside the root");
    } catch (const PathRefused&) {
    }
    store.plant();
    try {
        const fs::path p = mapper.mapTarget(sent);
        const fs::path folder = mapper.targetFolder();
        require(lexicallyUnder(p, folder) && p != folder, "a target mapped outside Integracion");
        require(noLinkBelow(folder, p), "a target mapped through a link");
        copyIntoFolder(store.root / "NODO" / "HIJO", folder, mapper.targetSegments(sent), sent);
        struct stat st {};
        require(p.native().size() >= PATH_MAX || (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)),
                "a copy that is not a regular file at its target");
        require(noLinkBelow(folder, p), "a copy through a link");
    } catch (const PathRefused&) {
    } catch (const fs::filesystem_error&) {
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
