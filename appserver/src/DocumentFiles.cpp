#include "DocumentFiles.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "FileFailure.h"
#include "PathMapper.h"

namespace appserver {
namespace fs = std::filesystem;

namespace {

using Side = FileFailure::Side;

[[noreturn]] void fail(const char* what, const fs::path& path) { throwFileFailure(Side::target, what, path); }
[[noreturn]] void failReading(const char* what, const fs::path& path) { throwFileFailure(Side::source, what, path); }

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    // Closes now and tells whether that worked: a write may fail only here.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

std::string temporaryName(const std::string& target) {
    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    return ".~" + target + "." + hex + ".tmp";
}

bool isLink(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// A new file beside its target in an open folder, created for this copy
// only (an existing name, or a link put there, makes it fail), and removed
// unless it is renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const Descriptor& folder, const std::string& target, mode_t mode)
        : folder_(folder),
          name_(temporaryName(target)),
          fd_(::openat(folder.get(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)) {
        if (fd_.get() < 0) fail("No se puede crear el archivo temporal", name_);
    }
    ~TemporaryFile() {
        if (!placed_) ::unlinkat(folder_.get(), name_.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int fd() const { return fd_.get(); }
    // A link that appeared at the target meanwhile is replaced, not followed.
    void placeAs(const std::string& target) {
        if (!fd_.close()) fail("No se puede escribir el archivo temporal", name_);
        if (::renameat(folder_.get(), name_.c_str(), folder_.get(), target.c_str()) != 0)
            fail("No se puede poner en su lugar", target);
        placed_ = true;
    }

private:
    const Descriptor& folder_;
    std::string name_;
    Descriptor fd_;
    bool placed_ = false;
};

// Opens `name` in `at` as a folder, making it when missing, never through a link.
Descriptor openStep(int at, const std::string& name, const fs::path& shown, const std::string& sent) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Descriptor fd(::openat(at, name.c_str(), flags));
    if (fd.get() < 0 && errno == ENOENT) {
        if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) fail("No se puede crear la carpeta", shown);
        fd = Descriptor(::openat(at, name.c_str(), flags));
    }
    if (fd.get() >= 0) return fd;
    const int error = errno;
    if (isLink(at, name)) throw PathRefused("La ruta de destino " + sent + " pasa por un enlace");
    errno = error;
    fail("No se puede abrir la carpeta", shown);
}

// sendfile reports a failed read and a failed write alike; an input/output
// error is the source's when the source cannot be read at that place.
bool sourceUnreadableAt(const Descriptor& from, off_t offset) {
    char byte;
    return ::pread(from.get(), &byte, 1, offset) < 0;
}

void copyBytes(const Descriptor& from, TemporaryFile& to, off_t size, const fs::path& source, const fs::path& target) {
    off_t offset = 0;
    while (offset < size) {
        const ssize_t n = ::sendfile(to.fd(), from.get(), &offset, static_cast<std::size_t>(size - offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO && sourceUnreadableAt(from, offset)) {
            errno = EIO;
            failReading("No se puede leer", source);
        }
        if (n < 0) fail("No se puede escribir la copia en", target);
        if (n == 0) break;  // the source became shorter meanwhile
    }
}

}  // namespace

std::size_t removeContents(const fs::path& folder) {
    try {
        std::size_t removed = 0;
        for (const auto& entry : fs::directory_iterator(folder)) removed += fs::remove_all(entry.path());
        return removed;
    } catch (const fs::filesystem_error& e) {
        throw FileFailure(e);
    }
}

void copyIntoFolder(const fs::path& source, const fs::path& folder, const std::vector<std::string>& segments,
                    const std::string& sent) {
    const Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0) failReading("No se puede abrir", source);
    struct stat status {};
    if (::fstat(from.get(), &status) != 0) failReading("No se puede leer", source);
    Descriptor at = openStep(AT_FDCWD, folder.string(), folder, sent);
    fs::path shown = folder;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        shown /= segments[i];
        at = openStep(at.get(), segments[i], shown, sent);
    }
    const std::string& name = segments.back();
    if (isLink(at.get(), name)) throw PathRefused("La ruta de destino " + sent + " es un enlace");
    TemporaryFile temporary(at, name, status.st_mode & 0777);
    copyBytes(from, temporary, status.st_size, source, shown / name);
    temporary.placeAs(name);
}

}  // namespace appserver
