#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace appserver {

class Database;

// Who holds a target folder: the run, its user and when it took the folder.
struct LeaseHolder {
    std::string runId;
    std::string login;
    std::chrono::system_clock::time_point takenAt;
};

// Which integration run may write into a target folder, kept in the
// database (table target_leases) so that every server on that database
// honours it. A run takes its folder before it cleans it, renews it with
// every copy and releases it at its end. A lease not renewed within the
// idle time may be taken by another run; until then it stays its run's.
// Each step is one statement on a pooled connection, atomic on both engines.
class TargetFolderLeases {
public:
    TargetFolderLeases(Database& database, std::string alias, std::chrono::milliseconds idle);

    // Takes (or keeps) `folder` for `runId`. Nothing when the run holds it
    // now; the holder when another run's lease is still live.
    std::optional<LeaseHolder> take(const std::string& folder, const std::string& runId, const std::string& login);
    // Marks the run's lease as used now; false when the run holds it no more
    // (released, or taken by another run).
    bool renew(const std::string& folder, const std::string& runId);
    // Ends the run's lease; nothing happens when it holds none.
    void release(const std::string& folder, const std::string& runId);
    // The leases of every run, on every server of this database, still live.
    long long live();

private:
    Database& database_;
    std::string alias_;
    std::chrono::milliseconds idle_;
};

}  // namespace appserver
