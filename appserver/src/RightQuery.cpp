#include "RightQuery.h"

namespace appserver {

RightQuery::RightQuery(soci::session& sql)
    : statement_((sql.prepare << "SELECT u.cod_empr, c.name, c.base_path, c.storage_root FROM user_companies u"
                                 " LEFT JOIN companies c ON c.cod_empr = u.cod_empr"
                                 " WHERE u.login = :l AND u.cod_empr = :c",
                  soci::use(login_), soci::use(company_), soci::into(granted_), soci::into(name_, registered_),
                  soci::into(basePath_, baseKnown_), soci::into(storageRoot_, rootKnown_))) {}

std::optional<CompanyRight> RightQuery::find(const std::string& login, int company) {
    login_ = login;
    company_ = company;
    registered_ = soci::i_null;
    const bool granted = statement_.execute(true);
    while (granted && statement_.fetch()) {
    }  // to the end: the statement lets go of what it read
    if (!granted) return std::nullopt;
    CompanyRight right;
    if (registered_ == soci::i_ok) right.company = Company{company, name_, basePath_, storageRoot_};
    return right;
}

}  // namespace appserver
