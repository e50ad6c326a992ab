#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>

namespace appserver {

// One change to the configuration file that keeps everything else as it
// was: the keys, their order and values the server does not know, and the
// file's mode and owner. The new text replaces the old one by a rename, so
// the server, the package's scripts or an editor never read half a file.
class ConfigEditor {
public:
    explicit ConfigEditor(std::filesystem::path file);

    nlohmann::ordered_json& json() { return json_; }
    // The folder relative paths in the file are read against.
    std::filesystem::path folder() const { return file_.parent_path(); }
    void save() const;

private:
    std::filesystem::path file_;
    nlohmann::ordered_json json_;
};

}  // namespace appserver
