/*
 * Carries out the server's commands: preparing a configuration, managing users and companies,
 * seeding, importing documents and serving. Those that work on data open one alias through
 * OpenAlias, hand its session to a store and print the outcome to stdout; failures leave as
 * exceptions for the caller. userAddCommand and userRemoveCommand work in a SOCI transaction,
 * which rolls back when it is destroyed without a commit.
 */
#include "CliCommands.h"

#include <sodium.h>

#include <fstream>
#include <iostream>
#include <stdexcept>

#include "AppServer.h"
#include "CompanyStore.h"
#include "Database.h"
#include "DocumentImport.h"
#include "FileErrorText.h"
#include "Identity.h"
#include "PasswordHash.h"
#include "SampleSeeder.h"
#include "TokenSigner.h"
#include "UserStore.h"

namespace appserver {
namespace fs = std::filesystem;

namespace {

// Loads the configuration and opens a migrated session on one alias, so a command can run on a
// database that init has not prepared. An empty alias name picks the default one.
struct OpenAlias {
    AppConfig config;
    soci::session sql;
    OpenAlias(const fs::path& file, const std::string& alias) : config(AppConfig::load(file)) {
        openSession(sql, config.alias(alias));
        migrate(sql);
    }
};

void writePortFile(const fs::path& file, unsigned short port) {
    const fs::path temporary = file.string() + ".tmp";
    {
        // The inner scope closes the stream before the rename, so the text has left its buffer and
        // no open handle stands in the way. The temporary file lies beside the target because a
        // rename across file systems would fail.
        std::ofstream out(temporary);
        out << port << '\n';
        if (!out) throw std::runtime_error("No se puede escribir el archivo de puerto " + file.string());
    }
    fs::rename(temporary, file);  // readers never see a half-written file
}

// The sign-on limits in force, for the log at start.
std::string signOnSettings(const AppConfig& c) {
    const auto& t = c.signOnThrottle;
    const auto& p = c.passwordChecks;
    const auto ms = [](auto d) { return std::to_string(d.count()) + " ms"; };
    return "inicio de sesión: " + std::to_string(p.threads) + " comprobaciones a la vez, " +
           std::to_string(p.maxWaiting) + " en espera hasta " + ms(p.maxWait) + "; tras " +
           std::to_string(t.freeFailures) + " fallos espera desde " + ms(t.firstDelay) + " hasta " + ms(t.maxDelay) +
           "; tras " + std::to_string(t.lockoutFailures) + " fallos bloqueo de " + ms(t.lockout) + "; " +
           std::to_string(t.addressChecksPerMinute) +
           " comprobaciones por minuto y dirección para usuarios con fallos; " + std::to_string(t.maxTracked) +
           " registros de fallos como máximo";
}

// Codes 1 and 2 give "1, 2"; an empty list gives an empty text.
std::string codeList(const std::vector<int>& codes) {
    std::string text;
    for (int c : codes) text += (text.empty() ? "" : ", ") + std::to_string(c);
    return text;
}

}  // namespace

// An existing configuration is not overwritten, so the command can be run again on it. A file just
// written is loaded back too, and both cases go on with paths resolved by load.
void initCommand(const fs::path& file) {
    if (!fs::exists(file)) {
        if (file.has_parent_path()) fs::create_directories(fs::absolute(file).parent_path());
        AppConfig::defaults(file).save();
    }
    const AppConfig config = AppConfig::load(file);
    TokenSigner::createKeyFile(config.signingKeyFile);
    // The aliases are taken in turn, so an exception from one ends the command before the later
    // ones and the storage folder are reached.
    for (const auto& [name, alias] : config.aliases) {
        soci::session sql;
        openSession(sql, alias);
        migrate(sql);
    }
    fs::create_directories(config.storage);
    std::cout << "Configuración lista en " << fs::absolute(file).string()
              << " (clave de firma, bases de datos y almacenamiento creados si faltaban)\n";
}

void initKeyCommand(const fs::path& file) {
    const fs::path key = AppConfig::load(file).signingKeyFile;
    TokenSigner::createKeyFile(key);
    std::cout << "Clave de firma lista en " << key.string() << '\n';
}

void userAddCommand(const fs::path& config, const std::string& alias, const std::string& login,
                    const std::vector<int>& companies, const std::string& password) {
    // Both input checks come before the database is opened, so a refused login or password does
    // not even cause a migration.
    if (!isValidIdentity(login))
        throw std::runtime_error("El usuario debe tener de 1 a 64 bytes de UTF-8 sin caracteres de control");
    if (password.empty()) throw std::runtime_error("La contraseña no puede estar vacía");
    OpenAlias db(config, alias);
    UserStore users(db.sql);
    const std::string hash = hashPassword(password);
    // Password hashing is slow by design and is finished before the transaction begins, which
    // keeps the transaction short. Password and rights are saved together: given companies 1 and 9
    // where 9 does not exist, the throw also undoes the password and the right to 1.
    soci::transaction tr(db.sql);
    users.setPassword(login, hash);
    for (int c : companies) {
        if (!CompanyStore(db.sql).find(c))
            throw std::runtime_error("La empresa " + std::to_string(c) + " no existe (ejecute seed o company add)");
        users.grant(login, c);
    }
    tr.commit();
    std::cout << "Usuario " << login << " guardado, con derecho a "
              << (companies.size() == 1 ? "la empresa " : "las empresas ") << codeList(companies) << '\n';
}

void userPasswdCommand(const fs::path& config, const std::string& alias, const std::string& login,
                       const std::string& password) {
    if (password.empty()) throw std::runtime_error("La contraseña no puede estar vacía");
    OpenAlias db(config, alias);
    UserStore users(db.sql);
    // userAddCommand uses setPassword for new logins as well, so without this test a mistyped
    // login could create a user.
    if (!users.passwordHash(login)) throw std::runtime_error("El usuario " + login + " no existe");
    users.setPassword(login, hashPassword(password));
    std::cout << "Contraseña de " << login << " cambiada; sus sesiones abiertas terminan\n";
}

void userRemoveCommand(const fs::path& config, const std::string& alias, const std::string& login) {
    OpenAlias db(config, alias);
    soci::transaction tr(db.sql);
    // The throw leaves before the commit, so the transaction is rolled back.
    if (!UserStore(db.sql).remove(login)) throw std::runtime_error("El usuario " + login + " no existe");
    tr.commit();
    std::cout << "Usuario " << login << " eliminado con sus derechos\n";
}

void userRevokeCommand(const fs::path& config, const std::string& alias, const std::string& login,
                       const std::vector<int>& companies) {
    OpenAlias db(config, alias);
    for (int c : companies) UserStore(db.sql).revoke(login, c);
    std::cout << "Retirado el derecho de " << login << " a "
              << (companies.size() == 1 ? "la empresa " : "las empresas ") << codeList(companies) << '\n';
}

void companyAddCommand(const fs::path& config, const std::string& alias, int code, const std::string& name,
                       const std::string& basePath, const fs::path& storageRoot) {
    OpenAlias db(config, alias);
    fs::create_directories(storageRoot);
    // Stored as an absolute path, since the server may run from another working directory.
    CompanyStore(db.sql).add(Company{code, name, basePath, fs::absolute(storageRoot)});
    std::cout << "Empresa " << code << " (" << name << ") guardada: ruta base " << basePath << ", almacenamiento "
              << fs::absolute(storageRoot).string() << '\n';
}

void seedCommand(const fs::path& config, const SeedRequest& request) {
    OpenAlias db(config, request.alias);
    SeedOptions options;
    options.documents = request.documents;
    // A folder in the request wins over the configured one; a relative one is read against the
    // working directory, not the configuration's folder.
    options.storage = fs::absolute(request.storage.value_or(db.config.storage));
    options.writeFiles = request.writeFiles;
    const SeedSummary s = SampleSeeder(db.sql, options).run();
    std::cout << "Empresa 1: " << s.employees1 << " empleados, " << s.documents1 << " documentos\n"
              << "Empresa 2: " << s.employees2 << " empleados, " << s.documents2 << " documentos\n"
              << "Almacenamiento: " << options.storage.string() << '\n';
}

void serveCommand(const fs::path& file, const ServeRequest& request) {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) throw std::runtime_error("No se pudo iniciar libsodium");
    AppConfig config = AppConfig::load(file);
    config.requireWholeTls();
    // The request's values change this copy only and are not saved. They must be set before
    // AppServer is built, because it copies the configuration.
    if (request.listen) config.listen = *request.listen;
    if (request.port) config.port = *request.port;
    if (request.threads) config.threads = *request.threads;
    AppServer server(config, RequestLog::toStdout(), true);
    // Written once the server is constructed and listening, so a process that waits for the file
    // can connect as soon as it appears. The port comes from the server and not from config,
    // because binding to port 0 lets the system choose one.
    if (request.portFile) writePortFile(*request.portFile, server.port());
    RequestLog::toStdout().note("escuchando en " + config.listen + ":" + std::to_string(server.port()) +
                                (server.tls() ? " (https)" : " (http)"));
    RequestLog::toStdout().note(signOnSettings(config));
    // Blocks until the server stops; the `true` passed to AppServer lets signals do that. The last
    // note therefore marks the end of serving.
    server.run();
    RequestLog::toStdout().note("detenido");
}

void companyListCommand(const fs::path& config, const std::string& alias) {
    OpenAlias db(config, alias);
    const auto companies = CompanyStore(db.sql).all();
    for (const Company& c : companies)
        std::cout << c.code << '\t' << c.name << '\t' << c.basePath << '\t' << c.storageRoot.string() << '\n';
    std::cout << companies.size() << (companies.size() == 1 ? " empresa" : " empresas") << '\n';
}

void userListCommand(const fs::path& config, const std::string& alias) {
    OpenAlias db(config, alias);
    const auto users = UserStore(db.sql).all();
    for (const UserRights& u : users) {
        std::cout << u.login << '\t' << (u.companies.empty() ? "sin empresas" : "empresas " + codeList(u.companies))
                  << '\n';
    }
    std::cout << users.size() << (users.size() == 1 ? " usuario" : " usuarios") << '\n';
}

// A refused row does not throw here: it is listed in the summary and turns the result to false, so
// the caller can tell a partial import from a whole one.
bool documentImportCommand(const fs::path& config, const std::string& alias, const fs::path& csv, int company) {
    OpenAlias db(config, alias);
    const auto found = CompanyStore(db.sql).find(company);
    if (!found) throw std::runtime_error("La empresa " + std::to_string(company) + " no existe (use company add)");
    // Binary mode hands over the CSV's bytes as they are, without line-ending translation on
    // Windows.
    std::ifstream in(csv, std::ios::binary);
    if (!in) throwFileError("leer", csv);
    const ImportSummary s = DocumentImport(db.sql, *found).run(in);
    // Refused rows go to stderr as file:line, apart from the totals on stdout.
    for (const RefusedRow& r : s.refused)
        std::cerr << csv.string() << ":" << r.line << ": fila rechazada: " << r.reason << '\n';
    std::cout << s.added + s.updated << " filas importadas (" << s.added << " nuevas, " << s.updated
              << " actualizadas), " << s.refused.size() << " rechazadas\n";
    return s.refused.empty();
}

}  // namespace appserver
