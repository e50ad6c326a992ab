/*
 * Runs one prepared join whose inputs and outputs are members bound once: find sets the inputs,
 * executes, reads to the end and builds its result from the outputs. The left joins keep the
 * user's row even without a right or a company record, so no row means no such user.
 */
#include "RightQuery.h"

namespace appserver {

RightQuery::RightQuery(soci::session& sql)
    : statement_((sql.prepare << "SELECT us.password_hash, u.cod_empr, c.name, c.base_path, c.storage_root"
                                 " FROM users us"
                                 " LEFT JOIN user_companies u ON u.login = us.login AND u.cod_empr = :c"
                                 " LEFT JOIN companies c ON c.cod_empr = u.cod_empr"
                                 " WHERE us.login = :l",
                  soci::use(company_), soci::use(login_), soci::into(hash_), soci::into(granted_, grantedKnown_),
                  soci::into(name_, registered_), soci::into(basePath_, baseKnown_),
                  soci::into(storageRoot_, rootKnown_))) {}

std::optional<CallerRecord> RightQuery::find(const std::string& login, int company) {
    login_ = login;
    company_ = company;
    grantedKnown_ = registered_ = soci::i_null;
    const bool found = statement_.execute(true);
    while (found && statement_.fetch()) {
    }  // to the end: the statement lets go of what it read
    if (!found) return std::nullopt;
    CallerRecord caller;
    caller.passwordHash = hash_;
    caller.granted = grantedKnown_ == soci::i_ok;
    // A right to a company with no record gives granted true and an empty company, because c.name
    // comes back null.
    if (caller.granted && registered_ == soci::i_ok) caller.company = Company{company, name_, basePath_, storageRoot_};
    return caller;
}

}  // namespace appserver
