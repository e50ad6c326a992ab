/*
 * Splits a stream into records one character at a time, tracking whether it is inside quotes. The
 * constructor and the first record look ahead and then seek back, so the stream must be seekable.
 * Characters of records pass through get, which keeps the line count right even across quoted line
 * breaks.
 */
#include "CsvReader.h"

#include <stdexcept>

namespace appserver {

CsvReader::CsvReader(std::istream& in) : in_(in) {
    if (in_.peek() == 0xEF) {
        char bom[3] = {};
        in_.read(bom, 3);
        if (std::string(bom, 3) != "\xEF\xBB\xBF") {
            in_.clear();
            in_.seekg(0);
        }
    }
}

int CsvReader::get() {
    const int c = in_.get();
    if (c == '\n') ++nextLine_;
    return c;
}

bool CsvReader::next(std::vector<std::string>& fields) {
    fields.clear();
    // Checked before a record starts, so a final line break adds no extra record; a blank line
    // still gives one empty field.
    if (in_.peek() == std::char_traits<char>::eof()) return false;
    recordLine_ = nextLine_;
    if (first_) {
        // The separator, from the header line as it stands.
        const auto start = in_.tellg();
        std::string header;
        std::getline(in_, header);
        bool quoted = false;
        for (char c : header) {
            if (c == '"') quoted = !quoted;
            if (c == ';' && !quoted) separator_ = ';';
        }
        // Back to the header's start, to be parsed as an ordinary record. The look-ahead bypassed
        // get, so its line is not counted twice.
        in_.clear();
        in_.seekg(start);
        first_ = false;
    }
    std::string field;
    bool quoted = false, wasQuoted = false;
    for (;;) {
        const int c = get();
        if (c == std::char_traits<char>::eof()) {
            if (quoted) throw std::runtime_error("comillas sin cerrar desde la línea " + std::to_string(recordLine_));
            break;
        }
        // Inside quotes, a doubled quote adds one quote and a single one closes: "a""b" gives a"b.
        // wasQuoted makes a quote after the closing one plain text even when the field is empty.
        if (quoted) {
            if (c != '"') field.push_back(static_cast<char>(c));
            else if (in_.peek() == '"') field.push_back(static_cast<char>(get()));
            else quoted = false;
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == separator_) {
            fields.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else if (c == '\n') {
            break;
        } else if (c == '\r' && in_.peek() == '\n') {
            continue;
        } else {
            field.push_back(static_cast<char>(c));
        }
    }
    fields.push_back(std::move(field));
    return true;
}

}  // namespace appserver
