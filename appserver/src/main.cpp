// appserver: the reference application server and its administration.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "CliCommands.h"
#include "ConfigCommands.h"
#include "FileErrorText.h"
#include "PasswordPrompt.h"
#include "SettingRefused.h"
#include "SpanishHelp.h"

using namespace appserver;

namespace {

// Exit statuses, as README and the help's footer list them.
constexpr int exitSuccess = 0;
// Also the status of an import that ran but rejected some row.
constexpr int exitFailure = 1;
// Given when a command throws `SettingRefused`, whatever command it was.
constexpr int exitRefused = 2;
constexpr int exitUsage = 64;  // EX_USAGE of sysexits.h

// The numbers in this text repeat the constants above and must change with them.
const char* const footer =
    "Estado de salida: 0 correcto; 1 la orden falló (o document import rechazó alguna fila);\n"
    "2 valor de configuración rechazado; 64 uso incorrecto (orden u opción desconocida o que falta).\n"
    "Ayuda de cada orden: appserver ORDEN --help";

// Every value the command line can carry, and what runs once it is parsed.
struct Invocation {
    // The parser writes straight into these fields through references, so the object must stay in
    // place until the command has run. Commands share fields freely, because one invocation runs
    // one command.
    std::string config = "appserver.json";
    std::string alias;
    bool keyOnly = false;
    // `config set listen` and `config set port` both use `value`; the port stays text here, so its
    // command and not the parser judges it.
    std::string value, certificate, key;  // config set
    bool off = false;
    std::string login;
    std::vector<int> companies;
    int code = 0;  // company add
    std::string name, basePath, storageRoot;
    std::string file;  // document import
    int company = 0;
    SeedRequest seed;
    // Held apart from `seed`, so that an omitted option leaves the default of the request alone.
    std::string storage;
    bool noFiles = false;
    ServeRequest serve;
    std::string listen, portFile;
    // Wider than a port needs; `addServe` narrows it once the range has been checked.
    unsigned port = 0, threads = 0;
    // Empty until the callback of the chosen command fills it during the parse; `main` calls it
    // afterwards.
    std::function<int()> run;
};

void addConfigOption(CLI::App* cmd, Invocation& in) {
    cmd->add_option("--config", in.config, "Archivo de configuración (JSON)");
}

void addDatabaseOptions(CLI::App* cmd, Invocation& in) {
    addConfigOption(cmd, in);
    cmd->add_option("--alias", in.alias, "Alias de la base de datos (por omisión, el de la configuración)");
}

// Runs `action` when `cmd` is the command given; the command's status is 0.
void onRun(CLI::App* cmd, Invocation& in, std::function<void()> action) {
    // The callback only stores the work and does not do it. An error of the command therefore
    // reaches `runCommand` and its statuses and is not mistaken for a parse error. `action` is
    // copied, as this function has returned long before it runs.
    cmd->callback([&in, action] {
        in.run = [action] {
            action();
            return exitSuccess;
        };
    });
}

void addInit(CLI::App& app, Invocation& in) {
    auto* init = app.add_subcommand("init", "Crea la configuración, la clave de firma y la base de datos");
    addConfigOption(init, in);
    init->add_flag("--key-only", in.keyOnly, "Solo la clave de firma, si falta (la configuración debe existir)");
    // Both variants of `init` take the same configuration path; the flag alone chooses between
    // them.
    onRun(init, in, [&in] { in.keyOnly ? initKeyCommand(in.config) : initCommand(in.config); });
}

void addConfig(CLI::App& app, Invocation& in) {
    auto* config = app.add_subcommand("config", "Cambia un valor de la configuración (luego reinicie el servicio)");
    // Without this, `appserver config` alone would parse successfully with nothing to run; now it
    // is a usage error.
    config->require_subcommand(1);
    auto* set = config->add_subcommand("set", "Cambia un valor y conserva los demás");
    set->require_subcommand(1);
    auto* listen = set->add_subcommand("listen", "Dirección de escucha: una IPv4 o IPv6, o 0.0.0.0 / :: para todas");
    listen->add_option("ADDRESS", in.value, "Dirección")->required();
    addConfigOption(listen, in);
    onRun(listen, in, [&in] { configSetListenCommand(in.config, in.value); });
    auto* port = set->add_subcommand("port", "Puerto de escucha, de 1 a 65535");
    port->add_option("N", in.value, "Puerto")->required();
    addConfigOption(port, in);
    onRun(port, in, [&in] { configSetPortCommand(in.config, in.value); });
    auto* tls = set->add_subcommand("tls", "HTTPS: un certificado PEM y su clave privada, o --off para HTTP");
    auto* cert = tls->add_option("--certificate", in.certificate, "Certificado PEM (con su cadena)");
    auto* keyOpt = tls->add_option("--key", in.key, "Clave privada PEM del certificado, sin contraseña");
    auto* offFlag = tls->add_flag("--off", in.off, "Quita el certificado: el servidor atiende por HTTP");
    // These rules leave three cases: --off alone, both files, or no option at all. A certificate
    // without its key, or --off beside either file, already fails in the parser with status 64.
    offFlag->excludes(cert)->excludes(keyOpt);
    cert->needs(keyOpt);
    keyOpt->needs(cert);
    addConfigOption(tls, in);
    onRun(tls, in, [&in] {
        if (in.off) return configTlsOffCommand(in.config);
        // The parser accepts `config set tls` with no option, so that case is caught here and ends
        // with status 2. Testing the certificate is enough, since the two options come together.
        if (in.certificate.empty()) throw SettingRefused("Indique --certificate y --key, o --off");
        configSetTlsCommand(in.config, in.certificate, in.key);
    });
}

void addUser(CLI::App& app, Invocation& in) {
    auto* user = app.add_subcommand("user", "Usuarios y derechos");
    user->require_subcommand(1);
    auto* add = user->add_subcommand(
        "add",
        "Crea un usuario o cambia sus derechos (la contraseña se pide en el terminal, o por la entrada "
        "estándar o APPSERVER_PASSWORD)");
    add->add_option("login", in.login, "Usuario")->required();
    // Each repetition adds to the vector, so --company 1 --company 2 gives both companies in one
    // call.
    add->add_option("--company", in.companies, "Empresa a la que tiene derecho (se puede repetir)")->required();
    addDatabaseOptions(add, in);
    // The password is read inside the action, so a wrong command line or a request for help ends
    // before anything is asked for.
    onRun(add, in, [&in] { userAddCommand(in.config, in.alias, in.login, in.companies, readPassword()); });
    auto* passwd = user->add_subcommand(
        "passwd",
        "Cambia la contraseña (en el terminal, o por la entrada estándar o APPSERVER_PASSWORD); sus "
        "sesiones terminan");
    passwd->add_option("login", in.login, "Usuario")->required();
    addDatabaseOptions(passwd, in);
    // As with `add`, the password is read only when the command really runs.
    onRun(passwd, in, [&in] { userPasswdCommand(in.config, in.alias, in.login, readPassword()); });
    auto* remove = user->add_subcommand("remove", "Elimina un usuario y sus derechos; sus sesiones terminan");
    remove->add_option("login", in.login, "Usuario")->required();
    addDatabaseOptions(remove, in);
    onRun(remove, in, [&in] { userRemoveCommand(in.config, in.alias, in.login); });
    auto* revoke = user->add_subcommand("revoke", "Retira el derecho de un usuario a empresas");
    revoke->add_option("login", in.login, "Usuario")->required();
    revoke->add_option("--company", in.companies, "Empresa (se puede repetir)")->required();
    addDatabaseOptions(revoke, in);
    onRun(revoke, in, [&in] { userRevokeCommand(in.config, in.alias, in.login, in.companies); });
    auto* list = user->add_subcommand("list", "Lista los usuarios y sus empresas");
    addDatabaseOptions(list, in);
    onRun(list, in, [&in] { userListCommand(in.config, in.alias); });
}

void addCompany(CLI::App& app, Invocation& in) {
    auto* company = app.add_subcommand("company", "Empresas");
    company->require_subcommand(1);
    auto* add = company->add_subcommand("add", "Crea o actualiza una empresa");
    add->add_option("code", in.code, "Código de la empresa")->required();
    add->add_option("--name", in.name, "Nombre");
    add->add_option("--base-path", in.basePath, "Ruta base que se informa a los clientes")->required();
    add->add_option("--storage-root", in.storageRoot, "Carpeta local a la que corresponde")->required();
    addDatabaseOptions(add, in);
    onRun(add, in, [&in] {
        // Without --name the company is named after its code: code 7 becomes "Empresa 7".
        companyAddCommand(in.config, in.alias, in.code,
                          in.name.empty() ? "Empresa " + std::to_string(in.code) : in.name, in.basePath,
                          in.storageRoot);
    });
    auto* list = company->add_subcommand("list", "Lista las empresas: código, nombre, ruta base y almacenamiento");
    addDatabaseOptions(list, in);
    onRun(list, in, [&in] { companyListCommand(in.config, in.alias); });
}

void addDocument(CLI::App& app, Invocation& in) {
    auto* document = app.add_subcommand("document", "Índice de documentos de una empresa");
    document->require_subcommand(1);
    auto* import = document->add_subcommand(
        "import", "Carga o actualiza documentos desde un CSV de las catorce columnas del índice (ver README)");
    import->add_option("FILE", in.file, "Archivo CSV con cabecera")->required();
    import->add_option("--company", in.company, "Empresa a la que pertenecen")->required();
    addDatabaseOptions(import, in);
    import->callback([&in] {
        // Import stores its own runner instead of using `onRun`, whose status is 0 whenever
        // nothing is thrown. Here the result decides: true gives 0 and false gives 1, without an
        // exception or a message from `runCommand`.
        in.run = [&in] { return documentImportCommand(in.config, in.alias, in.file, in.company) ? exitSuccess : exitFailure;
};
}  // namespace
);
}

void addSeed(CLI::App& app, Invocation& in) {
    auto* seed = app.add_subcommand("seed", "Carga los datos de muestra (empresas 1 y 2)");
    // Bound directly to the request, so its default holds when the option is absent; zero or a
    // negative number is a usage error.
    seed->add_option("--documents", in.seed.documents, "Documentos de la empresa 1")->check(CLI::PositiveNumber);
    seed->add_option("--storage", in.storage, "Carpeta de los almacenamientos");
    seed->add_flag("--no-files", in.noFiles, "Solo las filas, sin archivos");
    addDatabaseOptions(seed, in);
    onRun(seed, in, [&in] {
        // The alias option belongs to the shared database options and is bound to `in.alias`, so
        // it has to be copied into the request.
        in.seed.alias = in.alias;
        if (!in.storage.empty()) in.seed.storage = in.storage;
        // The option is phrased as a negative and the request as a positive, hence the inversion.
        in.seed.writeFiles = !in.noFiles;
        seedCommand(in.config, in.seed);
    });
}

void addServe(CLI::App& app, Invocation& in) {
    auto* serve = app.add_subcommand("serve", "Atiende solicitudes hasta SIGINT o SIGTERM");
    addConfigOption(serve, in);
    auto* listenOpt = serve->add_option("--listen", in.listen, "Dirección de escucha");
    // The range check is what makes the later cast to unsigned short lossless.
    auto* portOpt = serve->add_option("--port", in.port, "Puerto (0: uno libre)")->check(CLI::Range(0, 65535));
    auto* threadsOpt = serve->add_option("--threads", in.threads, "Hilos de atención");
    serve->add_option("--port-file", in.portFile, "Archivo donde se escribe el puerto al escuchar");
    // An option pointer tests true when the option was given, whatever its value. That tells
    // --port 0, which asks for a free port, from no --port at all, which leaves the request unset.
    // The pointers belong to the parser, which `main` keeps alive until the command ends.
    onRun(serve, in, [&in, listenOpt, portOpt, threadsOpt] {
        if (*listenOpt) in.serve.listen = in.listen;
        if (*portOpt) in.serve.port = static_cast<unsigned short>(in.port);
        if (*threadsOpt) in.serve.threads = in.threads;
        // Here an empty text counts as not given, so no option pointer is needed.
        if (!in.portFile.empty()) in.serve.portFile = in.portFile;
        serveCommand(in.config, in.serve);
    });
}

// Runs the command, turning its exception into a Spanish line and a status.
int runCommand(const Invocation& in) {
    // The order of the handlers matters: the special kinds come before `std::exception`, which
    // would otherwise catch them and lose the status 2 or the Spanish file error text. Each
    // handler except the first falls through to the common status 1.
    try {
        return in.run();
    } catch (const SettingRefused& e) {
        std::cerr << "appserver: " << e.what() << '\n';
        return exitRefused;
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << "appserver: " << fileErrorText(e) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "appserver: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "appserver: error inesperado\n";
    }
    return exitFailure;
}

}  // namespace

// Works in two phases: the parse fills `in` and picks the command, then `runCommand` executes it.
// Usage errors come from the first phase, failures and refused settings from the second.
int main(int argc, char** argv) {
    CLI::App app{"Servidor de aplicaciones de referencia del módulo Generacion Plano Interface OnBase", "appserver"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "appserver " APPSERVER_VERSION, "Muestra la versión y termina");
    // Must live as long as `app` is used, because the options and callbacks added below hold
    // references to it.
    Invocation in;
    addInit(app, in);
    addConfig(app, in);
    addUser(app, in);
    addCompany(app, in);
    addDocument(app, in);
    addSeed(app, in);
    addServe(app, in);
    useSpanishHelp(app, footer);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // `CLI::Success` derives from `CLI::ParseError`, so it has to be caught first, or --help
        // would end as a usage error.
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        // A word that is no command is left over; CLI11 then reports only
        // the command missing, which would hide the mistyped word.
        const auto left = app.remaining(true);
        // Only a missing-requirement error together with a leftover word is replaced: `appserver
        // usr` names "usr" as unknown, while `appserver` alone keeps the parser's own message.
        const std::string text = dynamic_cast<const CLI::RequiredError*>(&e) && !left.empty()
                                     ? "Orden u opción desconocida: " + left.front()
                                     : parseErrorText(e);
        std::cerr << "appserver: " << text << "\nAyuda: appserver --help\n";
        return exitUsage;
    }
    // With no runner stored there is no command to execute, and the call ends as wrong usage.
    return in.run ? runCommand(in) : exitUsage;
}
