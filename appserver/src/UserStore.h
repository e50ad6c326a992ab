#pragma once
#include <soci/soci.h>

#include <optional>
#include <string>
#include <vector>

namespace appserver {

// A user as `user list` shows it: never its password hash.
struct UserRights {
    std::string login;
    std::vector<int> companies;
};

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
    // Every user with the companies it has a right to, by login.
    std::vector<UserRights> all();

private:
    soci::session& sql_;
};

}  // namespace appserver
