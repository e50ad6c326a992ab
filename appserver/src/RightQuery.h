#pragma once
#include <soci/soci.h>

#include <optional>
#include <string>

#include "CompanyStore.h"

namespace appserver {

// What the check of a signed-on caller reads: the user's password hash
// (which its token must match), whether it has the right to the company,
// and the company's record, empty when the company is not registered.
struct CallerRecord {
    std::string passwordHash;
    bool granted = false;
    std::optional<Company> company;
};

// The check every request makes: the user, its right to a company and, in
// the same query, the company's record. Prepared once on its connection;
// each run reads to the end, so the statement never keeps a read snapshot
// open and a right withdrawn or a password changed meanwhile is seen at once.
class RightQuery {
public:
    explicit RightQuery(soci::session& sql);
    RightQuery(const RightQuery&) = delete;
    RightQuery& operator=(const RightQuery&) = delete;

    // Nothing when the user does not exist.
    std::optional<CallerRecord> find(const std::string& login, int company);

private:
    // Bound by address into the statement, so declared before it.
    std::string login_;
    int company_ = 0;
    int granted_ = 0;
    std::string hash_, name_, basePath_, storageRoot_;
    soci::indicator grantedKnown_ = soci::i_null, registered_ = soci::i_null, baseKnown_ = soci::i_null,
                    rootKnown_ = soci::i_null;
    soci::statement statement_;
};

}  // namespace appserver
