// The dataset providers: "SPrvdrInfoBase" (the index rows) and
// "SPrvdrGnInfoEmpty" (company and employee codes).
#include <nlohmann/json.hpp>

#include "DocumentStore.h"
#include "HttpError.h"
#include "IndexRowCursor.h"
#include "JsonText.h"
#include "ProviderAnswer.h"
#include "Router.h"

namespace appserver {
using nlohmann::json;

namespace {

struct FieldDef {
    const char* name;
    const char* type;
    int size;  // characters, for strings
    bool required;
};

// Rows are arrays without names, so the order here must stay that of the values written by
// appendRow: fourteen fields, fourteen values.
constexpr FieldDef indexFields[] = {
    {"DETALLE", "string", 20, true},
    {"TIPO DE IDENTIFICACION", "smallint", 0, true},
    {"IDENTIFICACION", "float", 0, false},
    {"Primer Apellido", "string", 40, false},
    {"Segundo Apellido", "string", 40, false},
    {"Primer Nombre", "string", 40, false},
    {"Segundo Nombre", "string", 40, false},
    {"NODE", "string", 36, false},
    {"CHILD", "string", 36, false},
    {"FECHA DE ARCHIVO", "string", 10, false},
    {"CODIGO TIPO DE DOCUMENTO", "string", 30, false},
    {"CONFIDENCIAL", "string", 1, true},
    {"RUTA DE ARCHIVO", "string", 308, false},
    {"CODIGO EXTENSION ARCHIVO", "smallint", 0, true},
};

// Same order as the pair of codes that employeeRows writes.
constexpr FieldDef employeeFields[] = {
    {"cod_empr", "integer", 0, true},
    {"cod_empl", "integer", 0, true},
};

// Leaves the object and its "rows" array open; employeeRows closes them itself, and
// ProviderAnswer::next does so for the index rows. A size of 0 is left out, so cod_empr becomes
// {"name":"cod_empr","type":"integer","required":true}.
template <std::size_t N>
void appendFields(std::string& out, const FieldDef (&fields)[N]) {
    out += "{\"fields\":[";
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out.push_back(',');
        out += "{\"name\":";
        appendJsonString(out, fields[i].name);
        out += ",\"type\":\"";
        out += fields[i].type;
        out += "\"";
        if (fields[i].size) out += ",\"size\":" + std::to_string(fields[i].size);
        out += fields[i].required ? ",\"required\":true}" : ",\"required\":false}";
    }
    out += "],\"rows\":[";
}

// The first entry with the name wins, and entries that are not objects are skipped. The result
// refers into params, which must outlive it.
const json& param(const json& params, const std::string& name) {
    for (const auto& p : params)
        if (p.is_object() && p.value("name", "") == name) {
            if (!p.contains("value")) badRequest("El parámetro " + name + " no trae valor");
            return p.at("value");
        }
    badRequest("Falta el parámetro " + name);
}

int companyParam(const json& params) {
    const json& v = param(params, "P_COD_EMPR");
    // The range is tested on the wide value, before the narrowing to int: 32768 is refused. So is
    // 5.0, which the parser keeps as a floating-point number.
    if (!v.is_number_integer() || v.get<long long>() < -32768 || v.get<long long>() > 32767)
        badRequest("El parámetro P_COD_EMPR debe ser un entero pequeño (16 bits): " + v.dump());
    return v.get<int>();
}

// 2000 and 2024 are leap years, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// An eight-character year-month-day text naming a real calendar day.
std::string dateParam(const json& params, const std::string& name) {
    const json& v = param(params, name);
    // The steps below count on badRequest throwing: after a failed check, the text must not be
    // read or converted.
    const auto fail = [&] { badRequest("El parámetro " + name + " debe ser una fecha AAAAMMDD: " + v.dump()); };
    if (!v.is_string()) fail();
    const std::string text = v.get<std::string>();
    // Eight digits and nothing else, so the stoi calls below can neither throw nor meet a sign or
    // a blank.
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) fail();
    const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(4, 2)), d = std::stoi(text.substr(6, 2));
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested first because it indexes days. The bool adds one day to February in a
    // leap year: 20240229 passes against 28 + 1, 20230229 fails against 28.
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && isLeap(y))) fail();
    return text;
}

// A body without "params" counts as an empty list, so a provider that needs a parameter reports
// which one is missing, and one that needs none still answers.
json paramsOf(const json& body) {
    if (!body.is_object()) badRequest("El cuerpo de la solicitud debe ser un objeto JSON");
    if (!body.contains("params")) return json::array();
    if (!body.at("params").is_array()) badRequest("\"params\" debe ser un arreglo");
    return body.at("params");
}

// A missing value becomes null, which keeps it apart from an empty text.
void appendText(std::string& out, const std::optional<std::string>& v) {
    if (v) appendJsonString(out, *v);
    else out += "null";
}

void appendFilingDate(std::string& out, const std::string& f) {
    // Only eight digits are cut into parts; having nothing to escape, they can be quoted directly
    // below.
    if (f.size() != 8 || f.find_first_not_of("0123456789") != std::string::npos) return appendJsonString(out, f);
    out += "\"" + f.substr(0, 4) + "-" + f.substr(4, 2) + "-" + f.substr(6, 2) + "\"";
}

// One row as an array in the order of indexFields. Optional values that are missing are written as
// null rather than skipped, since a skipped one would shift the values after it into the wrong
// fields.
void appendRow(std::string& out, const IndexRow& r) {
    out.push_back('[');
    appendJsonString(out, r.detalle);
    out += "," + std::to_string(r.tipoIdentificacion) + ",";
    if (r.identificacion) appendJsonNumber(out, *r.identificacion);
    else out += "null";
    for (const auto* t :
         {&r.primerApellido, &r.segundoApellido, &r.primerNombre, &r.segundoNombre, &r.node, &r.child}) {
        out.push_back(',');
        appendText(out, *t);
    }
    // The filing date as 10 characters, "2024-03-05"; a stored value of
    // another form goes as it is, escaped.
    out.push_back(',');
    appendFilingDate(out, r.filedOn);
    out.push_back(',');
    appendText(out, r.tipoDocumento);
    out.push_back(',');
    appendJsonString(out, r.confidencial);
    out.push_back(',');
    appendText(out, r.rutaArchivo);
    out += "," + std::to_string(r.extension) + "]";
}

// The rows go out a batch at a time as they are fetched; the checks and the
// query's start come first, so that their failures still answer an error.
HttpResponse indexRows(Database& database, WorkPool& work, const CallContext& caller, const HttpRequest& request,
                       const json& params) {
    const int company = companyParam(params);
    const std::string from = dateParam(params, "P_FEC_INIC");
    const std::string to = dateParam(params, "P_FEC_FINA");
    // The company asked for must be the session's own; this is settled before the cursor is made,
    // so a refused request starts no query.
    if (company != caller.company) forbidden("La sesión no tiene acceso a la empresa " + std::to_string(company));
    std::string head;
    appendFields(head, indexFields);
    // std::function needs a callable that can be copied, so the cursor is shared: copies of the
    // lambda advance the same one, and it lives as long as the answer's stream holds them.
    auto cursor = std::make_shared<IndexRowCursor>(database, caller.alias, work, company, from, to);
    return streamedJsonResponse(request,
                                std::make_unique<ProviderAnswer>(std::move(head), [cursor](ProviderAnswer::Rows& rows) {
                                    // rows.row() is called once per fetched row, because each call
                                    // also writes the comma that parts the row from the one
                                    // before. The cursor's result goes back as the batch's own:
                                    // false ends the answer.
                                    return cursor->next([&](const IndexRow& row) { appendRow(rows.row(), row); });
                                }));
}

// Builds the whole answer in memory before anything is sent, unlike indexRows. The company comes
// from the session and not from a parameter, so there is nothing to compare it with.
std::string employeeRows(Database& database, const CallContext& caller) {
    std::string out;
    appendFields(out, employeeFields);
    bool first = true;
    // Declared outside the call below so that the connection stays leased until the last row has
    // been written.
    Database::Lease lease(database, caller.alias);
    DocumentStore(lease.sql()).forEachEmployee(caller.company, [&](int codEmpr, int codEmpl) {
        if (!first) out.push_back(',');
        first = false;
        out += "[" + std::to_string(codEmpr) + "," + std::to_string(codEmpl) + "]";
    });
    out += "]}";
    return out;
}

}  // namespace

HttpResponse providerRoute(Database& database, WorkPool& work, const CallContext& caller, const std::string& provider,
                           const HttpRequest& request, const json& body) {
    // paramsOf returns a temporary that lives until indexRows returns; the stream, which may run
    // later, therefore must not keep a reference to params.
    if (provider == "SPrvdrInfoBase") return indexRows(database, work, caller, request, paramsOf(body));
    if (provider == "SPrvdrGnInfoEmpty") {
        paramsOf(body);  // still refuse a malformed body
        return jsonResponse(request, employeeRows(database, caller));
    }
    notFound("Proveedor desconocido: " + provider);
}

}  // namespace appserver
