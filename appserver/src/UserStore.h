#pragma once
#include <soci/soci.h>

#include <optional>
#include <string>

namespace appserver {

// Users, their password hashes and their rights to companies.
class UserStore {
public:
    explicit UserStore(soci::session& sql) : sql_(sql) {}

    // Creates the user or replaces its password hash.
    void setPassword(const std::string& login, const std::string& passwordHash);
    std::optional<std::string> passwordHash(const std::string& login);
    void grant(const std::string& login, int company);
    void revoke(const std::string& login, int company);
    // The user and its rights; false when there was no such user.
    bool remove(const std::string& login);
    bool hasRight(const std::string& login, int company);

private:
    soci::session& sql_;
};

}  // namespace appserver
