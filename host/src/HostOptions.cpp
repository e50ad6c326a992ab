/*
 * Turns the command line into HostOptions with CLI11 and obtains the password apart from it. Text
 * options are parsed into UTF-8 strings and widened only once the whole line has been accepted,
 * while flags and numbers go straight into the result. ReadPassword relies on the variable name
 * that parsing stored.
 */
#include "HostOptions.h"

#include <windows.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

#include "core/Text.h"

namespace host {

namespace {

// The program as it was started, without folder and extension, for the
// usage line.
std::string ProgramName(int argc, wchar_t** argv) {
  if (argc < 1 || !argv[0]) return "dareHost";
  return core::ToUtf8(std::filesystem::path(argv[0]).stem().wstring());
}

}  // namespace

// An empty result means the program should end with `exitCode`, which is set only in that case.
// This covers the help option as well as errors: CLI11 reports both as a ParseError, and its
// exit() prints the text and gives 0 for help.
std::optional<HostOptions> ParseOptions(int argc, wchar_t** argv, int& exitCode, bool demo) {
  HostOptions o;
  std::string module, protocol = "HTTP", alias, server, user, company, params,
                      version = core::ToUtf8(o.versionDate), passwordVar = "DARE_PASSWORD";
  CLI::App app{"Anfitrión de referencia: inicia sesión, carga un módulo y muestra su ventana",
               ProgramName(argc, argv)};
  // The defaults apply only to options added afterwards, so this has to come first.
  app.option_defaults()->group("Opciones");
  app.set_help_flag("-h,--help", "Muestra esta ayuda y termina");
  app.get_formatter()->label("Usage", "Uso");
  app.get_formatter()->label("OPTIONS", "OPCIONES");
  app.get_formatter()->label("REQUIRED", "OBLIGATORIA");
  app.add_option("--module", module, "Módulo a cargar (.pmxl)")->required();
  app.add_option("--server", server, "Servidor de aplicaciones, host o host:puerto")->required();
  app.add_option("--protocol", protocol, "HTTP o HTTPS");
  app.add_option("--alias", alias, "Alias de conexión a la base de datos");
  app.add_option("--user", user, "Usuario")->required();
  app.add_option("--company", company, "Código de la empresa")->required();
  app.add_option("--params", params, "Cadena de parámetros del anfitrión");
  app.add_option("--version-date", version, "Versión y fecha del cliente, versión;fecha");
  app.add_option("--password-env", passwordVar,
                 "Variable de entorno con la contraseña (si no existe, se pregunta)");
  app.add_flag("--wide", o.wideEntry, "Cargar con VelLoadDllW en lugar de VelLoadDll");
  app.add_flag("--print-globals", o.printGlobals,
               "Imprimir las variables globales tras la carga y salir");
  app.add_option("--exit-after", o.exitAfterMs, "Cerrar solo tras estos milisegundos");
  app.add_option("--width", o.width,
                 "Ancho de la ventana (por omisión, el que muestra el módulo entero)");
  app.add_option("--height", o.height,
                 "Alto de la ventana (por omisión, el que muestra el módulo entero)");
  // Declared outside the block because the options keep references to them until parse() runs.
  // Without `demo` the four options do not exist, so giving one is an error, and their fields are
  // set to empty text.
  std::string from, to, shots, temp;
  if (demo) {
    app.add_option("--from", from, "Fecha inicial a escoger, AAAA-MM-DD")->required();
    app.add_option("--to", to, "Fecha final a escoger, AAAA-MM-DD")->required();
    app.add_option("--shots", shots, "Carpeta de las capturas de pantalla (BMP)")->required();
    app.add_option("--temp", temp, "Carpeta temporal del archivo plano");
  }
  std::vector<std::string> args;
  // CLI11 takes a vector of arguments from its back, so they are stored last first: "--user ana"
  // goes in as "ana", "--user". The program name is left out.
  for (int i = argc - 1; i > 0; --i) args.push_back(core::ToUtf8(argv[i]));
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    exitCode = app.exit(e);
    return std::nullopt;
  }
  o.module = core::FromUtf8(module);
  o.protocol = core::FromUtf8(protocol);
  o.alias = core::FromUtf8(alias);
  o.server = core::FromUtf8(server);
  o.user = core::FromUtf8(user);
  o.company = core::FromUtf8(company);
  o.hostParams = core::FromUtf8(params);
  o.versionDate = core::FromUtf8(version);
  o.passwordVariable = core::FromUtf8(passwordVar);
  o.demoFrom = core::FromUtf8(from);
  o.demoTo = core::FromUtf8(to);
  o.demoShots = core::FromUtf8(shots);
  o.demoTemp = core::FromUtf8(temp);
  return o;
}

std::wstring ReadPassword(const HostOptions& options) {
  // A variable that is found settles it: nothing is asked and standard input stays unread.
  if (const wchar_t* v = _wgetenv(options.passwordVariable.c_str())) return v;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Fails when input comes from a pipe or file; echo is then left alone and the line is read as it
  // comes.
  bool console = GetConsoleMode(in, &mode);
  if (console) SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
  // Goes to standard error so the prompt does not mix with what PrintGlobals writes to standard
  // output.
  std::fputs("Contraseña: ", stderr);
  std::string line;
  std::getline(std::cin, line);
  // The mode belongs to the console, not to this process, so echo would otherwise stay off after
  // the program ends.
  if (console) SetConsoleMode(in, mode);
  std::fputs("\n", stderr);
  // A carriage return left from a CRLF line would otherwise count as the password's last
  // character.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return core::FromUtf8(line);
}

}  // namespace host
