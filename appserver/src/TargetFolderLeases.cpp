#include "TargetFolderLeases.h"

#include <soci/soci.h>

#include <stdexcept>

#include "Database.h"

namespace appserver {

namespace {

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The lease is this run's afterwards when no row existed, or the row was
// already the run's, or its run had left it idle longer than allowed. The
// time it was taken stays when the run takes its own folder again.
const char* const takeStatement =
    "INSERT INTO target_leases (folder, run_id, login, taken_at, renewed_at) VALUES (:f, :r, :l, :t, :n)"
    " ON CONFLICT (folder) DO UPDATE SET run_id = excluded.run_id, login = excluded.login,"
    " taken_at = CASE WHEN target_leases.run_id = excluded.run_id THEN target_leases.taken_at"
    " ELSE excluded.taken_at END,"
    " renewed_at = excluded.renewed_at"
    " WHERE target_leases.run_id = excluded.run_id OR target_leases.renewed_at < :c";

}  // namespace

TargetFolderLeases::TargetFolderLeases(Database& database, std::string alias, std::chrono::milliseconds idle)
    : database_(database), alias_(std::move(alias)), idle_(idle) {}

std::optional<LeaseHolder> TargetFolderLeases::take(const std::string& folder, const std::string& runId,
                                                    const std::string& login) {
    Database::Lease lease(database_, alias_);
    soci::session& sql = lease.sql();
    // A holder that releases between the two statements leaves no row to
    // read: the folder is then taken again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const long long now = nowMs(), cutoff = now - idle_.count();
        soci::statement st = (sql.prepare << takeStatement, soci::use(folder), soci::use(runId), soci::use(login),
                              soci::use(now), soci::use(now), soci::use(cutoff));
        st.execute(true);
        if (st.get_affected_rows() > 0) return std::nullopt;
        LeaseHolder holder;
        long long takenAt = 0;
        sql << "SELECT run_id, login, taken_at FROM target_leases WHERE folder = :f", soci::use(folder),
            soci::into(holder.runId), soci::into(holder.login), soci::into(takenAt);
        if (!sql.got_data()) continue;
        holder.takenAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(takenAt));
        return holder;
    }
    throw std::runtime_error("la reserva de la carpeta " + folder + " cambia de manos sin cesar");
}

bool TargetFolderLeases::renew(const std::string& folder, const std::string& runId) {
    Database::Lease lease(database_, alias_);
    const long long now = nowMs();
    soci::statement st = (lease.sql().prepare << "UPDATE target_leases SET renewed_at = :n"
                                                 " WHERE folder = :f AND run_id = :r",
                          soci::use(now), soci::use(folder), soci::use(runId));
    st.execute(true);
    return st.get_affected_rows() > 0;
}

long long TargetFolderLeases::live() {
    Database::Lease lease(database_, alias_);
    const long long cutoff = nowMs() - idle_.count();
    long long count = 0;
    lease.sql() << "SELECT COUNT(*) FROM target_leases WHERE renewed_at >= :c", soci::use(cutoff), soci::into(count);
    return count;
}

void TargetFolderLeases::release(const std::string& folder, const std::string& runId) {
    Database::Lease lease(database_, alias_);
    lease.sql() << "DELETE FROM target_leases WHERE folder = :f AND run_id = :r", soci::use(folder), soci::use(runId);
}

}  // namespace appserver
