// The server object's late-bound methods; the one this server has is
// `Generic`, with its commands.
#include <nlohmann/json.hpp>

#include "CompanyStore.h"
#include "GenericCommands.h"
#include "HttpError.h"
#include "Router.h"
#include "Variant.h"

namespace appserver {
using nlohmann::json;

namespace {

// Returns a reference into body, so body must outlive it. An empty array passes here and fails the
// count of two in methodRoute.
const json& argsOf(const json& body) {
    if (!body.is_object() || !body.contains("args") || !body.at("args").is_array())
        badRequest("El cuerpo de la solicitud debe ser un objeto con el arreglo \"args\"");
    checkVariant(body.at("args"));
    return body.at("args");
}

}  // namespace

HttpResponse methodRoute(Database& database, const AppConfig& config, const CallContext& caller,
                         const std::string& method, const HttpRequest& request, const json& body, LogEntry& entry) {
    if (method != "Generic") notFound("Método desconocido: " + method);
    const json& args = argsOf(body);
    if (args.size() != 2) badRequest("Generic espera dos argumentos: la solicitud y la respuesta");
    const json& commandRequest = args[0];
    if (!commandRequest.is_array() || commandRequest.empty())
        badRequest("El primer argumento de Generic debe ser un arreglo con el nombre del comando");
    // Set before the command runs, so an exception from run leaves the entry with its route but no
    // detail.
    entry.route = "Generic:" + GenericCommands::commandName(commandRequest);

    TargetFolderLeases leases(database, caller.alias, config.leaseIdle);
    const CommandReply reply =
        GenericCommands({caller.company, caller.login, caller.registered, entry.id}, leases).run(commandRequest);
    entry.detail = reply.detail;
    // The second argument received is not passed on: its place in the answer takes the command's
    // reply.
    const json answer = {{"result", reply.status}, {"args", json::array({commandRequest, reply.reply})}};
    // Invalid UTF-8 in a string is written as U+FFFD; the default handler would throw after the
    // command has already run.
    return jsonResponse(request, answer.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace appserver
