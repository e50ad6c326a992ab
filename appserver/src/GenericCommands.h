#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "CompanyStore.h"

namespace appserver {

// What `Generic` answers: the status (the call's result) and the reply array.
struct CommandReply {
    int status = 0;
    nlohmann::json reply;
};

// The commands of the method `Generic`, for the signed-on company. A command
// that runs answers status 0 with [name, flag, text]; one that is refused or
// fails answers status 1 with [text, text, ""], so either index the client
// reads for its error finds the text.
class GenericCommands {
public:
    GenericCommands(int sessionCompany, std::optional<Company> company);

    // `request` is the request array: the command name, then its arguments.
    CommandReply run(const nlohmann::json& request) const;

    // The command name of a request for the log; empty when it has none.
    static std::string commandName(const nlohmann::json& request);

private:
    CommandReply verifyPath(const nlohmann::json& request) const;
    CommandReply cleanTarget(const nlohmann::json& request) const;
    CommandReply copyDocument(const nlohmann::json& request) const;
    const Company& company() const;  // throws a command failure when unknown
    bool storageReachable() const;

    int sessionCompany_;
    std::optional<Company> company_;
};

}  // namespace appserver
