/*
 * Reads and writes rows of the companies table through a session the caller owns, binding the code
 * and the texts as parameters. The storage root crosses the database as a string and becomes a
 * filesystem path only once a row has been read.
 */
#include "CompanyStore.h"

namespace appserver {

std::optional<Company> CompanyStore::find(int code) {
    Company c;
    std::string root;
    sql_ << "SELECT cod_empr, name, base_path, storage_root FROM companies WHERE cod_empr = :c", soci::use(code),
        soci::into(c.code), soci::into(c.name), soci::into(c.basePath), soci::into(root);
    if (!sql_.got_data()) return std::nullopt;
    c.storageRoot = root;
    return c;
}

std::vector<Company> CompanyStore::all() {
    std::vector<Company> out;
    Company c;
    std::string root;
    soci::statement st = (sql_.prepare << "SELECT cod_empr, name, base_path, storage_root FROM companies"
                                          " ORDER BY cod_empr",
                          soci::into(c.code), soci::into(c.name), soci::into(c.basePath), soci::into(root));
    st.execute();
    // Each fetch overwrites the same c and root bound above, so the path is converted and the
    // company copied before the next one.
    while (st.fetch()) {
        c.storageRoot = root;
        out.push_back(c);
    }
    return out;
}

void CompanyStore::add(const Company& company) {
    const std::string root = company.storageRoot.string();
    int exists = 0;
    // cod_empr is the primary key, so the count is 0 or 1: with 1 the row is updated in place,
    // which keeps the rows referring to it valid, and with 0 it is inserted.
    sql_ << "SELECT COUNT(*) FROM companies WHERE cod_empr = :c", soci::use(company.code), soci::into(exists);
    if (exists)
        sql_ << "UPDATE companies SET name = :n, base_path = :b, storage_root = :r WHERE cod_empr = :c",
            soci::use(company.name), soci::use(company.basePath), soci::use(root), soci::use(company.code);
    else
        sql_ << "INSERT INTO companies (cod_empr, name, base_path, storage_root) VALUES (:c, :n, :b, :r)",
            soci::use(company.code), soci::use(company.name), soci::use(company.basePath), soci::use(root);
}

}  // namespace appserver
