/*
 * Loads a CSV in two passes. The first reads the whole file: a row that breaks a rule throws
 * RowRefused, which run records with its line before going on, while other exceptions end the
 * import before anything is written. The second stores the rows that passed, through one
 * DocumentStore and in one transaction. The array of column names serves as the expected header
 * and as the names in the messages, so its order must agree with the indexes in parseRow.
 */
#include "DocumentImport.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "CsvReader.h"
#include "DocumentStore.h"
#include "Utf8.h"

namespace appserver {
namespace fs = std::filesystem;

namespace {

// The provider's field names, in its order.
const char* const columns[] = {"DETALLE",
                               "TIPO DE IDENTIFICACION",
                               "IDENTIFICACION",
                               "Primer Apellido",
                               "Segundo Apellido",
                               "Primer Nombre",
                               "Segundo Nombre",
                               "NODE",
                               "CHILD",
                               "FECHA DE ARCHIVO",
                               "CODIGO TIPO DE DOCUMENTO",
                               "CONFIDENCIAL",
                               "RUTA DE ARCHIVO",
                               "CODIGO EXTENSION ARCHIVO"};
// Follows the array by itself, but two messages below state the number fourteen in their text.
constexpr std::size_t columnCount = std::size(columns);

// A row's fault; the text names the column.
class RowRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Only spaces and tabs are cut, and a text of nothing else becomes empty. The lambda takes
// unsigned char because toupper is undefined for negative values, which bytes above 127 would be
// in a signed char.
std::string upperTrimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

void checkHeader(const std::vector<std::string>& header) {
    // The size is compared first, so the loop cannot read past a short header. Both sides are
    // folded, so " primer apellido" matches "Primer Apellido".
    bool same = header.size() == columnCount;
    for (std::size_t i = 0; same && i < columnCount; ++i) same = upperTrimmed(header[i]) == upperTrimmed(columns[i]);
    if (same) return;
    std::string expected;
    for (const char* c : columns) expected += (expected.empty() ? "" : ", ") + std::string(c);
    throw std::runtime_error("La primera línea debe nombrar las catorce columnas, en este orden: " + expected);
}

// Counts code points, not bytes: "Núñez" has 7 bytes and counts as 5. The text must already be
// valid UTF-8, because the loop advances by the length of each sequence.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8SequenceLength(text.substr(i))) ++count;
    return count;
}

// Reads one row's fields as typed values and throws RowRefused with the column's name when one
// does not fit. It keeps a reference to the fields and does not check the index, so the vector
// must outlive it and have all its columns.
class RowParser {
public:
    explicit RowParser(const std::vector<std::string>& fields) : fields_(fields) {}

    // An empty field gives nullopt, unless it is required, when it throws; a caller that passes
    // true may therefore dereference the result. Validity is tested before the length because
    // characters() relies on it.
    std::optional<std::string> text(std::size_t column, std::size_t size, bool required) const {
        const std::string& value = fields_[column];
        if (value.empty()) {
            if (required) throw RowRefused(name(column) + " está vacío y es obligatorio");
            return std::nullopt;
        }
        if (!isValidUtf8(value)) throw RowRefused(name(column) + " no es texto UTF-8 válido");
        if (hasControlCharacters(value)) throw RowRefused(name(column) + " tiene caracteres de control");
        if (characters(value) > size)
            throw RowRefused(name(column) + " tiene más de " + std::to_string(size) +
                             (size == 1 ? " carácter" : " caracteres"));
        return value;
    }

    // The whole field must be the number: "12a" stops at the "a" and is refused, as are " 12" and
    // "+12", which from_chars does not accept. 40000 parses but fails the range.
    int smallInteger(std::size_t column) const {
        const std::string& value = fields_[column];
        int number = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || ec != std::errc{} || end != value.data() + value.size() || number < -32768 ||
            number > 32767)
            throw RowRefused(name(column) + " \"" + printable(value) + "\" no es un entero de -32768 a 32767");
        return number;
    }

    // An empty field is no number rather than 0. isfinite is needed because from_chars accepts
    // "inf" and "nan"; "12,5" stops at the comma and is refused.
    std::optional<double> number(std::size_t column) const {
        const std::string& value = fields_[column];
        if (value.empty()) return std::nullopt;
        double number = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (ec != std::errc{} || end != value.data() + value.size() || !std::isfinite(number))
            throw RowRefused(name(column) + " \"" + printable(value) + "\" no es un número (con punto decimal)");
        return number;
    }

    // "aaaa-mm-dd" or "aaaammdd", a day of the calendar; stored as aaaammdd.
    std::string date(std::size_t column) const {
        std::string value = fields_[column];
        // "2024-02-29" becomes "20240229" here and passes; "2024-02-30" becomes "20240230" and
        // fails ok() below, since February has no such day.
        if (value.size() == 10 && value[4] == '-' && value[7] == '-')
            value = value.substr(0, 4) + value.substr(5, 2) + value.substr(8, 2);
        int y = 0;
        unsigned m = 0, d = 0;
        // Eight plain digits are required before any stoi, which would otherwise throw an
        // exception of its own or accept a sign or a space.
        const bool digits = value.size() == 8 && value.find_first_not_of("0123456789") == std::string::npos;
        if (digits) {
            y = std::stoi(value.substr(0, 4));
            m = static_cast<unsigned>(std::stoi(value.substr(4, 2)));
            d = static_cast<unsigned>(std::stoi(value.substr(6, 2)));
        }
        if (!digits ||
            !std::chrono::year_month_day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)).ok())
            throw RowRefused(name(column) + " \"" + printable(fields_[column]) +
                             "\" no es una fecha válida (aaaa-mm-dd)");
        return value;
    }

    // NODE and CHILD name one folder and one file below the storage root.
    std::string segment(std::size_t column) const {
        const std::string value = *text(column, 36, true);
        // The value is joined to the storage root later, so a separator, "." or ".." would make it
        // name something other than one entry of its folder.
        if (value == "." || value == ".." || value.find_first_of("/\\:") != std::string::npos)
            throw RowRefused(name(column) + " \"" + printable(value) + "\" debe ser un solo nombre, sin / \\ ni :");
        return value;
    }

private:
    static std::string name(std::size_t column) { return columns[column]; }
    const std::vector<std::string>& fields_;
};

IndexRow parseRow(const std::vector<std::string>& fields) {
    // Must come before RowParser, which indexes the fields unchecked. The first fault found ends
    // the row, so a refused row reports one reason even if it has several.
    if (fields.size() != columnCount)
        throw RowRefused("tiene " + std::to_string(fields.size()) + " columnas; se esperan 14");
    const RowParser p(fields);
    IndexRow r;
    r.detalle = *p.text(0, 20, true);
    r.tipoIdentificacion = p.smallInteger(1);
    r.identificacion = p.number(2);
    r.primerApellido = p.text(3, 40, false);
    r.segundoApellido = p.text(4, 40, false);
    r.primerNombre = p.text(5, 40, false);
    r.segundoNombre = p.text(6, 40, false);
    r.node = p.segment(7);
    r.child = p.segment(8);
    r.filedOn = p.date(9);
    r.tipoDocumento = p.text(10, 30, false);
    r.confidencial = *p.text(11, 1, true);
    r.rutaArchivo = p.text(12, 308, false);
    r.extension = p.smallInteger(13);
    return r;
}

// The file must be there as the server will open it: a folder and a
// regular file below the root, neither a link (the server follows none).
void checkFile(const fs::path& root, const IndexRow& r) {
    // With an error code symlink_status does not throw; a failed lookup gives a status that is
    // neither a folder nor a file, and the row is refused like a missing one.
    std::error_code ec;
    const fs::path folder = root / *r.node;
    const fs::path file = folder / *r.child;
    const auto folderStatus = fs::symlink_status(folder, ec);
    const auto fileStatus = fs::symlink_status(file, ec);
    if (!fs::is_directory(folderStatus) || !fs::is_regular_file(fileStatus))
        throw RowRefused("no existe el documento " + file.string() +
                         " (NODE/CHILD bajo el almacenamiento de la empresa, sin enlaces)");
}

}  // namespace

ImportSummary DocumentImport::run(std::istream& csv) {
    CsvReader reader(csv);
    std::vector<std::string> fields;
    if (!reader.next(fields)) throw std::runtime_error("El archivo está vacío: falta la línea de cabecera");
    checkHeader(fields);

    ImportSummary summary;
    std::vector<IndexRow> good;
    std::map<std::pair<std::string, std::string>, int> lineOfFile;
    while (reader.next(fields)) {
        if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
        try {
            IndexRow row = parseRow(fields);
            checkFile(company_.storageRoot, row);
            const auto [it, first] = lineOfFile.emplace(std::make_pair(*row.node, *row.child), reader.line());
            if (!first)
                throw RowRefused("repite el documento (NODE y CHILD) de la línea " + std::to_string(it->second));
            good.push_back(std::move(row));
        } catch (const RowRefused& e) {
            summary.refused.push_back(RefusedRow{reader.line(), e.what()});
        }
    }

    DocumentStore store(sql_);
    // Opened only now, so that no transaction stays open while files are checked. If a statement
    // throws, its destructor rolls back all rows.
    soci::transaction tr(sql_);
    for (const IndexRow& row : good) {
        // The employee comes first because the document stores its code. One added for an earlier
        // row is found by the later ones, as they run in the same transaction.
        const int employee = store.employeeFor(company_.code, row);
        // The conditional yields the counter itself, not a copy, so ++ raises the one chosen.
        ++(store.putDocument(company_.code, employee, row) ? summary.added : summary.updated);
    }
    tr.commit();
    return summary;
}

}  // namespace appserver
