/*
 * Keeps users in one table and their company rights in another, through a session that belongs to
 * the caller and must outlive the store. No method begins or commits a transaction, so those with
 * several statements form one unit only inside a transaction of the caller.
 */
#include "UserStore.h"

#include <stdexcept>

namespace appserver {

void UserStore::setPassword(const std::string& login, const std::string& passwordHash) {
    int exists = 0;
    sql_ << "SELECT COUNT(*) FROM users WHERE login = :l", soci::use(login), soci::into(exists);
    // Values are bound by position, so the order of the `use` calls follows the placeholders: hash
    // first here, login first in the insert.
    if (exists)
        sql_ << "UPDATE users SET password_hash = :h WHERE login = :l", soci::use(passwordHash), soci::use(login);
    else sql_ << "INSERT INTO users (login, password_hash) VALUES (:l, :h)", soci::use(login), soci::use(passwordHash);
}

std::optional<std::string> UserStore::passwordHash(const std::string& login) {
    std::string hash;
    sql_ << "SELECT password_hash FROM users WHERE login = :l", soci::use(login), soci::into(hash);
    if (!sql_.got_data()) return std::nullopt;
    return hash;
}

void UserStore::grant(const std::string& login, int company) {
    // Granting a right twice leaves one row.
    if (hasRight(login, company)) return;
    sql_ << "INSERT INTO user_companies (login, cod_empr) VALUES (:l, :c)", soci::use(login), soci::use(company);
}

void UserStore::revoke(const std::string& login, int company) {
    sql_ << "DELETE FROM user_companies WHERE login = :l AND cod_empr = :c", soci::use(login), soci::use(company);
}

bool UserStore::remove(const std::string& login) {
    if (!passwordHash(login)) return false;
    // Rights go before the user, so a failure between the two statements leaves a user without
    // rights and not rights without a user.
    sql_ << "DELETE FROM user_companies WHERE login = :l", soci::use(login);
    sql_ << "DELETE FROM users WHERE login = :l", soci::use(login);
    return true;
}

bool UserStore::hasRight(const std::string& login, int company) {
    int count = 0;
    sql_ << "SELECT COUNT(*) FROM user_companies WHERE login = :l AND cod_empr = :c", soci::use(login),
        soci::use(company), soci::into(count);
    return count > 0;
}

std::vector<UserRights> UserStore::all() {
    std::vector<UserRights> out;
    std::string login;
    int company = 0;
    // A user without rights comes out of the left join with a null company; SOCI needs an
    // indicator to accept a null.
    soci::indicator hasCompany = soci::i_null;
    soci::statement st =
        (sql_.prepare << "SELECT u.login, r.cod_empr FROM users u LEFT JOIN user_companies r ON r.login = u.login"
                         " ORDER BY u.login, r.cod_empr",
         soci::into(login), soci::into(company, hasCompany));
    st.execute();
    while (st.fetch()) {
        // Rows arrive sorted by login, so a changed login starts a new user: (ana, 1), (ana, 2),
        // (luis, null) give ana with 1 and 2, and luis with none.
        if (out.empty() || out.back().login != login) out.push_back(UserRights{login, {}});
        if (hasCompany == soci::i_ok) out.back().companies.push_back(company);
    }
    return out;
}

}  // namespace appserver
