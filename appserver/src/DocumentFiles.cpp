/*
 * Opens documents below one folder and copies them below another, walking each path segment by
 * segment from a folder already held open; full paths serve only for messages. openDocument yields
 * a descriptor with its fstat result, and copyIntoFolder takes both, fills a temporary file beside
 * the target and renames it into place. Failed system calls reach fail or failReading through
 * errno, and the choice between these two decides which side is blamed, so errno must survive
 * until one of them runs.
 */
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
#include "HeldFolder.h"
#include "PathMapper.h"

namespace appserver {
namespace fs = std::filesystem;

namespace {

using Side = FileFailure::Side;

[[noreturn]] void fail(const char* what, const fs::path& path) { throwFileFailure(Side::target, what, path); }
[[noreturn]] void failReading(const char* what, const fs::path& path) { throwFileFailure(Side::source, what, path); }

// Eight random bytes give 16 hex digits, hence 17 places with the closing zero. The result is 23
// bytes longer than the target: "a.pdf" becomes a name of 28, and a target near the file system's
// limit can fail here although its own name would fit.
std::string temporaryName(const std::string& target) {
    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    return ".~" + target + "." + hex + ".tmp";
}

// A new file beside its target in an open folder, created for this copy
// only (an existing name, or a link put there, makes it fail), and removed
// unless it is renamed into place.
class TemporaryFile {
public:
    // The members are initialised in the order they are declared, and fd_ needs the two before it.
    // When this throws, the destructor does not run, so a file of that name made by someone else
    // is not removed.
    TemporaryFile(const HeldFolder& folder, const std::string& target, mode_t mode)
        : folder_(folder),
          name_(temporaryName(target)),
          fd_(::openat(folder.fd(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)) {
        if (fd_.get() < 0) fail("No se puede crear el archivo temporal", name_);
    }
    ~TemporaryFile() {
        if (!placed_) ::unlinkat(folder_.fd(), name_.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int fd() const { return fd_.get(); }
    // A link that appeared at the target meanwhile is replaced, not followed.
    void placeAs(const std::string& target) {
        // Closing comes before the rename because a delayed write error can surface here; the
        // target is then still untouched and the destructor removes the temporary file.
        if (!fd_.close()) fail("No se puede escribir el archivo temporal", name_);
        if (::renameat(folder_.fd(), name_.c_str(), folder_.fd(), target.c_str()) != 0)
            fail("No se puede poner en su lugar", target);
        placed_ = true;
    }

private:
    // Held by reference for the rename and the removal, so the folder must outlive this object.
    const HeldFolder& folder_;
    std::string name_;
    Descriptor fd_;
    bool placed_ = false;
};

// Opens `name` in `at` as a folder, making it when missing, never through a link.
HeldFolder openStep(const HeldFolder& at, const std::string& name, const std::string& sent) {
    HeldFolder folder = at.child(name);
    if (!folder.valid() && errno == ENOENT) {
        // EEXIST is no failure: another copy may have made the folder since the first attempt.
        // Opening it again below decides whether it really is a folder.
        if (::mkdirat(at.fd(), name.c_str(), 0777) != 0 && errno != EEXIST)
            fail("No se puede crear la carpeta", at.shown() / name);
        folder = at.child(name);
    }
    if (folder.valid()) return folder;
    // Kept because isLink may change errno before fail reads it.
    const int error = errno;
    if (error == ELOOP || at.isLink(name)) throw PathRefused("La ruta de destino " + sent + " pasa por un enlace");
    errno = error;
    fail("No se puede abrir la carpeta", at.shown() / name);
}

// sendfile reports a failed read and a failed write alike; an input/output
// error is the source's when the source cannot be read at that place.
bool sourceUnreadableAt(const Descriptor& from, off_t offset) {
    // pread leaves the file position alone and returns 0 at the end of the file, so only a real
    // read error counts.
    char byte;
    return ::pread(from.get(), &byte, 1, offset) < 0;
}

// sendfile moves offset on by what it copied, so a short transfer simply goes round again. Linux
// moves at most 2,147,479,552 bytes a call, so 5,000,000,000 bytes take at least three. What is
// added to the source after its fstat is not copied.
void copyBytes(const Descriptor& from, TemporaryFile& to, off_t size, const fs::path& source, const fs::path& target) {
    off_t offset = 0;
    while (offset < size) {
        const ssize_t n = ::sendfile(to.fd(), from.get(), &offset, static_cast<std::size_t>(size - offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO && sourceUnreadableAt(from, offset)) {
            // The pread of the test may have changed errno.
            errno = EIO;
            failReading("No se puede leer", source);
        }
        if (n < 0) fail("No se puede escribir la copia en", target);
        if (n == 0) break;  // the source became shorter meanwhile
    }
}

}  // namespace

OpenedDocument openDocument(const HeldFolder& root, const std::vector<std::string>& segments, const std::string& sent) {
    OpenedDocument document;
    const auto refused = [&] { return PathRefused("La ruta de origen " + sent + " pasa por un enlace"); };
    const auto missing = [](int error) { return error == ENOENT || error == ENOTDIR; };
    const HeldFolder* parent = &root;
    HeldFolder held;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        HeldFolder next = parent->child(segments[i]);
        if (!next.valid()) {
            const int error = errno;
            if (error == ELOOP || parent->isLink(segments[i])) throw refused();
            // ENOTDIR counts as missing too: for "a/b" where "a" is a plain file there is no such
            // document. The link test must come first, since a link opened as a folder without
            // following it can also give ENOTDIR.
            if (missing(error)) return document;
            errno = error;
            failReading("No se puede abrir la carpeta", parent->shown() / segments[i]);
        }
        held = std::move(next);
        parent = &held;
    }
    // `segments` must hold at least one name; back() of an empty vector is undefined.
    const std::string& name = segments.back();
    document.shown = parent->shown() / name;
    document.fd = openBeneath(parent->fd(), name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!document.fd.valid()) {
        const int error = errno;
        if (error == ELOOP || parent->isLink(name)) throw refused();
        if (missing(error)) return document;
        errno = error;
        failReading("No se puede abrir", document.shown);
    }
    if (::fstat(document.fd.get(), &document.status) != 0) failReading("No se puede leer", document.shown);
    document.state =
        S_ISREG(document.status.st_mode) ? OpenedDocument::State::regular : OpenedDocument::State::notAFile;
    return document;
}

void copyIntoFolder(const OpenedDocument& document, const HeldFolder& folder, const std::vector<std::string>& segments,
                    const std::string& sent) {
    HeldFolder at;
    const HeldFolder* parent = &folder;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        // The next folder is opened before `at` is replaced, so from the second round on `parent`,
        // which points to `at`, is still valid during the call.
        at = openStep(*parent, segments[i], sent);
        parent = &at;
    }
    const std::string& name = segments.back();
    if (parent->isLink(name)) throw PathRefused("La ruta de destino " + sent + " es un enlace");
    // The mask passes on the permission bits and drops setuid, setgid and sticky; the umask may
    // take away more.
    TemporaryFile temporary(*parent, name, document.status.st_mode & 0777);
    copyBytes(document.fd, temporary, document.status.st_size, document.shown, parent->shown() / name);
    temporary.placeAs(name);
}

}  // namespace appserver
