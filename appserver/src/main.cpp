// appserver: the reference application server and its administration.
#include <CLI/CLI.hpp>
#include <iostream>

#include "CliCommands.h"
#include "SettingRefused.h"

using namespace appserver;

int main(int argc, char** argv) {
    CLI::App app{"Servidor de aplicaciones de referencia"};
    app.require_subcommand(1);
    std::string config = "appserver.json";
    std::string alias;

    auto* init = app.add_subcommand("init", "Crea la configuración, la clave de firma y la base de datos");
    init->add_option("--config", config, "Archivo de configuración (JSON)");
    bool keyOnly = false;
    init->add_flag("--key-only", keyOnly, "Solo la clave de firma, si falta (la configuración debe existir)");

    auto* user = app.add_subcommand("user", "Usuarios y derechos");
    user->require_subcommand(1);
    std::string login;
    std::vector<int> companies;
    auto* userAdd =
        user->add_subcommand("add", "Crea un usuario (contraseña por la entrada estándar o APPSERVER_PASSWORD)");
    userAdd->add_option("login", login, "Usuario")->required();
    userAdd->add_option("--company", companies, "Empresa a la que tiene derecho")->required();
    userAdd->add_option("--config", config, "Archivo de configuración");
    userAdd->add_option("--alias", alias, "Alias de la base de datos");
    auto* userPasswd = user->add_subcommand(
        "passwd", "Cambia la contraseña (por la entrada estándar o APPSERVER_PASSWORD); sus sesiones terminan");
    userPasswd->add_option("login", login, "Usuario")->required();
    userPasswd->add_option("--config", config, "Archivo de configuración");
    userPasswd->add_option("--alias", alias, "Alias de la base de datos");
    auto* userRemove = user->add_subcommand("remove", "Elimina un usuario y sus derechos; sus sesiones terminan");
    userRemove->add_option("login", login, "Usuario")->required();
    userRemove->add_option("--config", config, "Archivo de configuración");
    userRemove->add_option("--alias", alias, "Alias de la base de datos");
    auto* userRevoke = user->add_subcommand("revoke", "Retira el derecho de un usuario a empresas");
    userRevoke->add_option("login", login, "Usuario")->required();
    userRevoke->add_option("--company", companies, "Empresa")->required();
    userRevoke->add_option("--config", config, "Archivo de configuración");
    userRevoke->add_option("--alias", alias, "Alias de la base de datos");

    auto* company = app.add_subcommand("company", "Empresas");
    company->require_subcommand(1);
    int code = 0;
    std::string name, basePath, storageRoot;
    auto* companyAdd = company->add_subcommand("add", "Crea o actualiza una empresa");
    companyAdd->add_option("code", code, "Código de la empresa")->required();
    companyAdd->add_option("--name", name, "Nombre");
    companyAdd->add_option("--base-path", basePath, "Ruta base que se informa a los clientes")->required();
    companyAdd->add_option("--storage-root", storageRoot, "Carpeta local a la que corresponde")->required();
    companyAdd->add_option("--config", config, "Archivo de configuración");
    companyAdd->add_option("--alias", alias, "Alias de la base de datos");

    auto* seed = app.add_subcommand("seed", "Carga los datos de muestra (empresas 1 y 2)");
    SeedRequest seedRequest;
    std::string storage;
    bool noFiles = false;
    seed->add_option("--documents", seedRequest.documents, "Documentos de la empresa 1")->check(CLI::PositiveNumber);
    seed->add_option("--storage", storage, "Carpeta de los almacenamientos");
    seed->add_flag("--no-files", noFiles, "Solo las filas, sin archivos");
    seed->add_option("--config", config, "Archivo de configuración");
    seed->add_option("--alias", alias, "Alias de la base de datos");

    auto* serve = app.add_subcommand("serve", "Atiende solicitudes hasta SIGINT o SIGTERM");
    ServeRequest serveRequest;
    std::string listen, portFile;
    unsigned port = 0, threads = 0;
    serve->add_option("--config", config, "Archivo de configuración");
    auto* listenOpt = serve->add_option("--listen", listen, "Dirección de escucha");
    auto* portOpt = serve->add_option("--port", port, "Puerto (0: uno libre)")->check(CLI::Range(0, 65535));
    auto* threadsOpt = serve->add_option("--threads", threads, "Hilos de atención");
    serve->add_option("--port-file", portFile, "Archivo donde se escribe el puerto al escuchar");

    CLI11_PARSE(app, argc, argv);
    try {
        if (*init) keyOnly ? initKeyCommand(config) : initCommand(config);
        if (*userAdd) userAddCommand(config, alias, login, companies, readPassword());
        if (*userPasswd) userPasswdCommand(config, alias, login, readPassword());
        if (*userRemove) userRemoveCommand(config, alias, login);
        if (*userRevoke) userRevokeCommand(config, alias, login, companies);
        if (*companyAdd)
            companyAddCommand(config, alias, code, name.empty() ? "Empresa " + std::to_string(code) : name, basePath,
                              storageRoot);
        if (*seed) {
            seedRequest.alias = alias;
            if (!storage.empty()) seedRequest.storage = storage;
            seedRequest.writeFiles = !noFiles;
            seedCommand(config, seedRequest);
        }
        if (*serve) {
            if (*listenOpt) serveRequest.listen = listen;
            if (*portOpt) serveRequest.port = static_cast<unsigned short>(port);
            if (*threadsOpt) serveRequest.threads = threads;
            if (!portFile.empty()) serveRequest.portFile = portFile;
            serveCommand(config, serveRequest);
        }
    } catch (const SettingRefused& e) {
        std::cerr << "appserver: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "appserver: " << e.what() << '\n';
        return 1;
    } catch (...) {
        std::cerr << "appserver: error inesperado\n";
        return 1;
    }
    return 0;
}
