#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "CompanyStore.h"
#include "FailureKind.h"
#include "TargetFolderLeases.h"

namespace appserver {

// What `Generic` answers: the status (the call's result) and the reply
// array, and for the log line only what went wrong in full.
struct CommandReply {
    int status = 0;
    nlohmann::json reply;
    std::string detail;
};

// Who runs a command: the signed-on company and user, the company's record
// (empty when it is not registered) and the request's id, which the texts
// of the server's own faults name.
struct CommandCaller {
    int company = 0;
    std::string login;
    std::optional<Company> registered;
    std::string requestId;
};

// The commands of the method `Generic`, for the signed-on company. A command
// that runs answers status 0 with [name, flag, text]; one that is refused or
// fails answers status 1 with [text, text, ""], so either index the client
// reads for its error finds the text. The commands on the target folder
// (clean, copy, release) add element 3, what a failure is caused by
// (FailureKind), "" when done. Texts are Spanish; the system's own go to
// the detail. A database out of reach is not answered here: its
// DatabaseUnavailable (or connection error) leaves `run` for the route.
class GenericCommands {
public:
    GenericCommands(CommandCaller caller, TargetFolderLeases& leases);

    // `request` is the request array: the command name, then its arguments.
    CommandReply run(const nlohmann::json& request) const;

    // The command name of a request for the log; empty when it has none.
    static std::string commandName(const nlohmann::json& request);
    // Whether `name` is one of the commands served.
    static bool isCommand(const std::string& name);

private:
    CommandReply dispatch(const std::string& name, const nlohmann::json& request) const;
    CommandReply verifyPath(const nlohmann::json& request) const;
    CommandReply cleanTarget(const nlohmann::json& request) const;
    CommandReply copyDocument(const nlohmann::json& request) const;
    CommandReply releaseTarget(const nlohmann::json& request) const;
    const Company& company() const;  // throws a command failure when unknown
    bool storageReachable() const;
    std::string heldText(const std::string& folder, const LeaseHolder& holder) const;

    CommandCaller caller_;
    TargetFolderLeases& leases_;
};

}  // namespace appserver
