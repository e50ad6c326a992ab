#pragma once
#include <CLI/CLI.hpp>
#include <string>

namespace appserver {

// The option parser's own words in Spanish: its help pages through a
// formatter whose labels are Spanish, and its parse errors through
// `parseErrorText`, so that nothing the administrator reads is in English.
class SpanishHelp : public CLI::Formatter {
public:
    SpanishHelp();
    std::string make_option_opts(const CLI::Option* opt) const override;
    std::string make_description(const CLI::App* app) const override;
};

// Sets the formatter, the help flag, the group names and the footer on `app`
// and on every subcommand below it; call it once all of them are added.
void useSpanishHelp(CLI::App& app, const std::string& footer);

// The Spanish text of a parse error (an unknown command, a missing or bad
// option...), for the line printed before exiting with status 64.
std::string parseErrorText(const CLI::Error& error);

}  // namespace appserver
