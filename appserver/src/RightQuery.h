#pragma once
#include <optional>
#include <soci/soci.h>
#include <string>

#include "CompanyStore.h"

namespace appserver {

// What a right to a company comes with: the company's record, empty when
// the company is not registered.
struct CompanyRight {
    std::optional<Company> company;
};

// The check every request makes: the right of a login to a company and, in
// the same query, the company's record. Prepared once on its connection;
// each run reads to the end, so the statement never keeps a read snapshot
// open and a right withdrawn meanwhile is seen at once.
class RightQuery {
public:
    explicit RightQuery(soci::session& sql);
    RightQuery(const RightQuery&) = delete;
    RightQuery& operator=(const RightQuery&) = delete;

    // Nothing without the right.
    std::optional<CompanyRight> find(const std::string& login, int company);

private:
    // Bound by address into the statement, so declared before it.
    std::string login_;
    int company_ = 0;
    int granted_ = 0;
    std::string name_, basePath_, storageRoot_;
    soci::indicator registered_ = soci::i_null, baseKnown_ = soci::i_null, rootKnown_ = soci::i_null;
    soci::statement statement_;
};

}  // namespace appserver
