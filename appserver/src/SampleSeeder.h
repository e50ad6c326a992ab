#pragma once
#include <soci/soci.h>

#include <filesystem>

namespace appserver {

struct SeedOptions {
    int documents = 400;            // documents of company 1
    std::filesystem::path storage;  // the companies' storage roots go below it
    bool writeFiles = true;         // false: rows only (for large benchmarks)
};

struct SeedSummary {
    int employees1 = 0, documents1 = 0, employees2 = 0, documents2 = 0;
};

// A realistic, repeatable sample: company 1 with several hundred documents
// filed during 2024 and company 2 with a few, each stored as a real file
// under GUID-named folders. Running it again replaces both companies' rows
// and files; users and rights stay.
class SampleSeeder {
public:
    SampleSeeder(soci::session& sql, SeedOptions options) : sql_(sql), options_(std::move(options)) {}
    SeedSummary run();

private:
    soci::session& sql_;
    SeedOptions options_;
};

}  // namespace appserver
