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

namespace appserver {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and tells whether that worked: a write may fail only here.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

fs::path temporaryBeside(const fs::path& target) {
    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    return target.parent_path() / (".~" + target.filename().string() + "." + hex + ".tmp");
}

// A new file beside its target, created for this copy only (an existing
// name, or a link put there, makes it fail), and removed unless it is
// renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const fs::path& target, mode_t mode)
        : path_(temporaryBeside(target)), fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)) {
        if (fd_.get() < 0) fail("No se puede crear el archivo temporal", path_);
    }
    ~TemporaryFile() {
        if (!placed_) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int fd() const { return fd_.get(); }
    void placeAs(const fs::path& target) {
        if (!fd_.close()) fail("No se puede escribir el archivo temporal", path_);
        fs::rename(path_, target);
        placed_ = true;
    }

private:
    fs::path path_;
    Descriptor fd_;
    bool placed_ = false;
};

void copyBytes(const Descriptor& from, TemporaryFile& to, off_t size, const fs::path& source) {
    off_t offset = 0;
    while (offset < size) {
        const ssize_t n = ::sendfile(to.fd(), from.get(), &offset, static_cast<std::size_t>(size - offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("No se puede copiar", source);
        if (n == 0) break;  // the source became shorter meanwhile
    }
}

}  // namespace

std::size_t removeContents(const fs::path& folder) {
    std::size_t removed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) removed += fs::remove_all(entry.path());
    return removed;
}

void copyIntoPlace(const fs::path& source, const fs::path& target) {
    const Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0) fail("No se puede abrir", source);
    struct stat status {};
    if (::fstat(from.get(), &status) != 0) fail("No se puede leer", source);
    TemporaryFile temporary(target, status.st_mode & 0777);
    copyBytes(from, temporary, status.st_size, source);
    temporary.placeAs(target);
}

}  // namespace appserver
