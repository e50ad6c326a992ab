#pragma once
#include <soci/soci.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace appserver {

struct Company {
    int code = 0;
    std::string name;
    std::string basePath;               // the Windows path reported to clients
    std::filesystem::path storageRoot;  // the folder that path maps onto here
};

class CompanyStore {
public:
    explicit CompanyStore(soci::session& sql) : sql_(sql) {}

    std::optional<Company> find(int code);
    // Every company, by code.
    std::vector<Company> all();
    // Replaces a company of the same code; run it inside the caller's transaction.
    void add(const Company& company);

private:
    soci::session& sql_;
};

}  // namespace appserver
