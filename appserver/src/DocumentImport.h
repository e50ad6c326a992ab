#pragma once
#include <soci/soci.h>

#include <istream>
#include <string>
#include <vector>

#include "CompanyStore.h"

namespace appserver {

// A line of the CSV that was not loaded, and why (Spanish).
struct RefusedRow {
    int line = 0;
    std::string reason;
};

struct ImportSummary {
    int added = 0;
    int updated = 0;
    std::vector<RefusedRow> refused;
};

// Loads a company's document index from a CSV of the fourteen columns of an
// index row, headed by their names. Every row is checked first (types,
// sizes, the date, the document's file under the company's storage root at
// NODE/CHILD); the good rows are then written in one transaction, so that a
// failure of the database leaves nothing half loaded. A document is known
// by its file: a row whose NODE and CHILD are already stored updates that
// document. Employees are matched as DocumentStore::employeeFor says.
class DocumentImport {
public:
    DocumentImport(soci::session& sql, Company company) : sql_(sql), company_(std::move(company)) {}

    // Throws std::runtime_error when the file as a whole cannot be read
    // (no header, a header of other columns, a quote left open).
    ImportSummary run(std::istream& csv);

private:
    soci::session& sql_;
    Company company_;
};

}  // namespace appserver
