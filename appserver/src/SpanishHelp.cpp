/*
 * Turns the help pages and parse errors of CLI11 into Spanish. For help, one formatter is shared
 * by the whole tree of commands; it carries Spanish labels and rewrites the type names the base
 * class produces. Errors take a separate path: the finished English message is matched against a
 * table of patterns. Both paths depend on the library's exact English wording, so check them
 * whenever CLI11 is updated.
 */
#include "SpanishHelp.h"

#include <memory>
#include <regex>
#include <utility>
#include <vector>

namespace appserver {

namespace {

// The words CLI11 puts into type names and validators ("INT:POSITIVE",
// "UINT:INT in [0 - 65535]", "TEXT:FILE"...).
const std::pair<const char*, const char*> typeWords[] = {
    {"TEXT", "TEXTO"},   {"UINT", "NATURAL"}, {"INT", "ENTERO"}, {"FLOAT", "DECIMAL"}, {"POSITIVE", "POSITIVO"},
    {"FILE", "ARCHIVO"}, {"DIR", "CARPETA"},  {"PATH", "RUTA"},  {" in ", " en "},
};

// Each pair works on the result of the one before, so "UINT" must stand ahead of "INT", or it
// would become "UENTERO". "UINT:INT in [0 - 65535]" ends as "NATURAL:ENTERO en [0 - 65535]".
std::string translateTypeName(std::string text) {
    for (const auto& [english, spanish] : typeWords) text = std::regex_replace(text, std::regex(english), spanish);
    return text;
}

void applyToTree(CLI::App& app, const std::shared_ptr<SpanishHelp>& formatter, const std::string& footer) {
    app.formatter(formatter);
    app.set_help_flag("-h,--help", "Muestra esta ayuda y termina");
    app.footer(footer);
    // Runs after set_help_flag so that it sees the help option too. Options placed in a group of
    // their own keep it.
    for (CLI::Option* opt : app.get_options([](CLI::Option* o) { return o->get_group() == "Options"; }))
        opt->group("Opciones");
    // The empty filter asks for all subcommands defined; without an argument CLI11 would return
    // only those found on the command line.
    for (CLI::App* sub : app.get_subcommands({})) {
        sub->group("Órdenes");
        applyToTree(*sub, formatter, footer);
    }
}

struct Translation {
    std::regex english;
    const char* spanish;  // $1, $2: the parts the English message names
};

// The first pattern that matches wins, so special ones go before general ones: "A subcommand is
// required" would also match "(.+) is required". The regexes are compiled once, on first use.
const std::vector<Translation>& translations() {
    static const std::vector<Translation> table = {
        {std::regex("^A subcommand is required$"), "Falta la orden"},
        {std::regex("^Requires at least (\\d+) subcommands?$"), "Faltan órdenes (al menos $1)"},
        {std::regex("^(.+) is required$"), "Falta $1, que es obligatorio"},
        {std::regex("^The following arguments? (?:was|were) not expected: (.*)$"),
         "No se esperaba: $1 (orden u opción desconocida)"},
        {std::regex("^Could not convert: (.+) = (.*)$"), "Valor no válido para $1: $2"},
        {std::regex("^The value (.+) is not an allowed value for (.+)$"), "El valor $1 no está permitido para $2"},
        {std::regex("^(.+): too many inputs for a flag$"), "$1 no lleva valor"},
        {std::regex("^(.+): Should be true/false or a number$"), "$1: debe ser true/false o un número"},
        {std::regex("^Expected exactly (\\d+) arguments? to (.+), got (\\d+)$"), "$2 lleva $1 valores; se dieron $3"},
        {std::regex("^Expected at least (\\d+) arguments? to (.+), got (\\d+)$"),
         "$2 lleva al menos $1 valores; se dieron $3"},
        {std::regex("^(.+): (\\d+) required (.*) missing$"), "$1: falta su valor"},
        {std::regex("^(.+): At (?:least|Most) (\\d+) required but received (\\d+)$"),
         "$1: número de valores no válido ($3)"},
        {std::regex("^(.+) requires (.+)$"), "$1 necesita $2"},
        {std::regex("^(.+) excludes (.+)$"), "$1 no se puede usar con $2"},
        {std::regex("^(.+): Value (.+) not in range (.+) to (.+)$"), "$1: el valor $2 no está entre $3 y $4"},
        {std::regex("^(.+): Value should be a positive number.*$"), "$1: debe ser un número positivo"},
        {std::regex("^(.+): (.+) was not readable.*$"), "$1: no se puede leer $2"},
    };
    return table;
}

}  // namespace

// The keys are the words the base class looks up; a label without an entry here shows its English
// key.
SpanishHelp::SpanishHelp() {
    label("Usage", "Uso");
    label("OPTIONS", "OPCIONES");
    label("SUBCOMMAND", "ORDEN");
    label("SUBCOMMANDS", "ÓRDENES");
    label("Positionals", "Argumentos");
    label("REQUIRED", "OBLIGATORIO");
    label("Env", "Variable");
    label("Needs", "Necesita");
    label("Excludes", "Excluye");
    column_width(34);
}

std::string SpanishHelp::make_option_opts(const CLI::Option* opt) const {
    return translateTypeName(CLI::Formatter::make_option_opts(opt));
}

// The base class adds English sentences for option counts and required
// subcommands; this program sets neither, so the description stands alone.
std::string SpanishHelp::make_description(const CLI::App* app) const {
    const std::string desc = app->get_description();
    // No description gives no text at all, not even an empty line.
    return desc.empty() ? std::string{} : desc + "\n";
}

void useSpanishHelp(CLI::App& app, const std::string& footer) {
    applyToTree(app, std::make_shared<SpanishHelp>(), footer);
}

std::string parseErrorText(const CLI::Error& error) {
    const std::string english = error.what();
    // A pattern must cover the whole message, so the replacement leaves no English around it:
    // "Expected exactly 2 arguments to --x, got 1" becomes "--x lleva 2 valores; se dieron 1".
    for (const Translation& t : translations())
        if (std::regex_match(english, t.english)) return std::regex_replace(english, t.english, t.spanish);
    // A message the table lacks is still shown, in English within the parentheses, so its cause is
    // not lost.
    return "Uso no válido de la orden (" + english + ")";
}

}  // namespace appserver
