#include "DocumentFiles.h"

#include <sodium.h>

#include <string>

namespace appserver {
namespace fs = std::filesystem;

namespace {

// Removes a temporary file unless the copy reached its place.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }
    const fs::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    fs::path path_;
};

fs::path temporaryBeside(const fs::path& target) {
    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    return target.parent_path() / (".~" + target.filename().string() + "." + hex + ".tmp");
}

}  // namespace

std::size_t removeContents(const fs::path& folder) {
    std::size_t removed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) removed += fs::remove_all(entry.path());
    return removed;
}

void copyIntoPlace(const fs::path& source, const fs::path& target) {
    TemporaryFile temporary(temporaryBeside(target));
    fs::copy_file(source, temporary.path(), fs::copy_options::overwrite_existing);
    fs::rename(temporary.path(), target);
    temporary.release();
}

}  // namespace appserver
