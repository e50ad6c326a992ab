#include "HeldFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "FileFailure.h"

namespace appserver {
namespace fs = std::filesystem;

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirectoryCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The names in the folder, read through a descriptor of their own so that
// the folder's own stays where it is.
std::vector<std::string> names(const HeldFolder& folder) {
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throwFileFailure(FileFailure::Side::target, "No se puede abrir la carpeta", folder.shown());
    std::unique_ptr<DIR, DirectoryCloser> listing(::fdopendir(fd));
    if (!listing) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throwFileFailure(FileFailure::Side::target, "No se puede leer la carpeta", folder.shown());
    }
    std::vector<std::string> out;
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    if (errno != 0) throwFileFailure(FileFailure::Side::target, "No se puede leer la carpeta", folder.shown());
    return out;
}

}  // namespace

// openat2 answers EAGAIN when a rename elsewhere raced the look-up; ENOSYS
// from an older kernel and EPERM from a system call filter that does not
// know it leave the plain openat.
Descriptor openBeneath(int at, const std::string& name, int flags, mode_t mode) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const long fd = ::syscall(SYS_openat2, at, name.c_str(), &how, sizeof how);
        if (fd >= 0) return Descriptor(static_cast<int>(fd));
        if (errno != EAGAIN) break;
    }
    if (errno != ENOSYS && errno != EPERM) return Descriptor();
#endif
    return Descriptor(::openat(at, name.c_str(), flags | O_NOFOLLOW, mode));
}

// The errno of a failed open is kept for the caller past the path's making.
HeldFolder HeldFolder::open(const fs::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int error = errno;
    HeldFolder folder(std::move(fd), path);
    errno = error;
    return folder;
}

HeldFolder HeldFolder::child(const std::string& name) const {
    Descriptor fd = openBeneath(this->fd(), name, folderFlags);
    const int error = errno;
    HeldFolder folder(std::move(fd), shown_ / name);
    errno = error;
    return folder;
}

bool HeldFolder::isLink(const std::string& name) const {
    struct stat st {};
    return ::fstatat(fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Each entry is first removed as a file; only one that the system says is a
// folder is opened (without following links) and emptied through its own
// descriptor. An entry swapped between a folder and something else meanwhile
// is tried again from the start.
std::size_t HeldFolder::removeContents() const {
    std::size_t removed = 0;
    for (const auto& name : names(*this)) {
        for (int attempt = 0;; ++attempt) {
            if (::unlinkat(fd(), name.c_str(), 0) == 0) {
                ++removed;
                break;
            }
            if (errno == ENOENT) break;  // gone meanwhile
            if (errno != EISDIR || attempt == 3)
                throwFileFailure(FileFailure::Side::target, "No se puede eliminar", shown_ / name);
            const HeldFolder inner = child(name);
            if (!inner.valid()) {
                if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) continue;
                throwFileFailure(FileFailure::Side::target, "No se puede abrir la carpeta", shown_ / name);
            }
            removed += inner.removeContents();
            if (::unlinkat(fd(), name.c_str(), AT_REMOVEDIR) == 0) {
                ++removed;
                break;
            }
            if (errno == ENOENT) break;
            if (errno != ENOTDIR && errno != ENOTEMPTY && errno != EEXIST)
                throwFileFailure(FileFailure::Side::target, "No se puede eliminar", shown_ / name);
        }
    }
    return removed;
}

}  // namespace appserver
