/*
 * Reads a company's employees and stores imported rows through the caller's session. Both writing
 * methods look up the lowest matching code, then update that row or insert one under the company's
 * next code. employeeFor has to run before putDocument, which stores the code it returns. Neither
 * opens a transaction, so a caller that needs several rows to stand or fall together must hold one
 * around the calls.
 */
#include "DocumentStore.h"

#include <utility>

namespace appserver {

void DocumentStore::forEachEmployee(int company, const std::function<void(int, int)>& onRow) {
    int codEmpr = 0, codEmpl = 0;
    soci::statement st =
        (sql_.prepare << "SELECT cod_empr, cod_empl FROM bi_emple WHERE cod_empr = :c ORDER BY cod_empl",
         soci::use(company), soci::into(codEmpr), soci::into(codEmpl));
    // Without an argument execute() fetches nothing; each fetch() then overwrites the two bound
    // variables, and onRow gets their values before the next.
    st.execute();
    while (st.fetch()) onRow(codEmpr, codEmpl);
}

namespace {

// An optional value bound with its indicator, kept alive for the statement.
template <typename T>
struct Optional {
    // An empty optional binds a default value with i_null, so the column receives NULL and not 0
    // or an empty text.
    explicit Optional(const std::optional<T>& v) : value(v.value_or(T{})), indicator(v ? soci::i_ok : soci::i_null) {}
    T value;
    soci::indicator indicator;
};

// MAX over no rows is NULL, which COALESCE turns into 0, so a company's first code is 1; codes 1,
// 2 and 5 give 6, and gaps are not filled. The table and column names are pasted into the SQL
// because names cannot be bound, so they must be constants of the code and never data.
int nextCode(soci::session& sql, const char* table, const char* column, int company) {
    int next = 1;
    sql << "SELECT COALESCE(MAX(" << column << "), 0) + 1 FROM " << table << " WHERE cod_empr = :c", soci::use(company),
        soci::into(next);
    return next;
}

}  // namespace

int DocumentStore::employeeFor(int company, const IndexRow& row) {
    Optional<double> id(row.identificacion);
    Optional<std::string> a1(row.primerApellido), a2(row.segundoApellido), n1(row.primerNombre), n2(row.segundoNombre);
    int code = 0;
    soci::indicator found = soci::i_null;  // MIN of no rows is NULL
    // With a number, the names play no part in the match. Without one, "=" would find nothing, as
    // it is not true for NULL in SQL; IS NOT DISTINCT FROM treats two NULLs as equal, so a row
    // with no second surname finds the employee stored without one.
    if (row.identificacion)
        sql_ << "SELECT MIN(cod_empl) FROM bi_emple WHERE cod_empr = :c AND tipo_iden = :t AND identificacion = :i",
            soci::use(company), soci::use(row.tipoIdentificacion), soci::use(id.value), soci::into(code, found);
    else
        sql_ << "SELECT MIN(cod_empl) FROM bi_emple WHERE cod_empr = :c AND tipo_iden = :t"
                " AND identificacion IS NULL AND primer_apellido IS NOT DISTINCT FROM :a1"
                " AND segundo_apellido IS NOT DISTINCT FROM :a2 AND primer_nombre IS NOT DISTINCT FROM :n1"
                " AND segundo_nombre IS NOT DISTINCT FROM :n2",
            soci::use(company), soci::use(row.tipoIdentificacion), soci::use(a1.value, a1.indicator),
            soci::use(a2.value, a2.indicator), soci::use(n1.value, n1.indicator), soci::use(n2.value, n2.indicator),
            soci::into(code, found);
    if (found == soci::i_ok) {
        // Matters after a match by number: the row's names replace the stored ones, and a name the
        // row lacks becomes NULL. After a match by names it changes nothing.
        sql_ << "UPDATE bi_emple SET primer_apellido = :a1, segundo_apellido = :a2, primer_nombre = :n1,"
                " segundo_nombre = :n2 WHERE cod_empr = :c AND cod_empl = :e",
            soci::use(a1.value, a1.indicator), soci::use(a2.value, a2.indicator), soci::use(n1.value, n1.indicator),
            soci::use(n2.value, n2.indicator), soci::use(company), soci::use(code);
        return code;
    }
    code = nextCode(sql_, "bi_emple", "cod_empl", company);
    sql_ << "INSERT INTO bi_emple (cod_empr, cod_empl, tipo_iden, identificacion, primer_apellido, segundo_apellido,"
            " primer_nombre, segundo_nombre) VALUES (:c, :e, :t, :i, :a1, :a2, :n1, :n2)",
        soci::use(company), soci::use(code), soci::use(row.tipoIdentificacion), soci::use(id.value, id.indicator),
        soci::use(a1.value, a1.indicator), soci::use(a2.value, a2.indicator), soci::use(n1.value, n1.indicator),
        soci::use(n2.value, n2.indicator);
    return code;
}

bool DocumentStore::putDocument(int company, int employee, const IndexRow& row) {
    // Named variables, because soci::use keeps a reference that must stay valid until the
    // statement has run.
    const std::string node = row.node.value_or(""), child = row.child.value_or("");
    Optional<std::string> tipo(row.tipoDocumento), ruta(row.rutaArchivo);
    int code = 0;
    soci::indicator found = soci::i_null;
    sql_ << "SELECT MIN(cod_docu) FROM documents WHERE cod_empr = :c AND node = :n AND child = :h", soci::use(company),
        soci::use(node), soci::use(child), soci::into(code, found);
    // MIN gives NULL when the company has no document with this NODE and CHILD; otherwise `code`
    // already holds the one to update.
    const bool added = found != soci::i_ok;
    if (added) {
        code = nextCode(sql_, "documents", "cod_docu", company);
        sql_ << "INSERT INTO documents (cod_empr, cod_docu, cod_empl, detalle, node, child, filed_on, tipo_documento,"
                " confidencial, ruta_archivo, extension) VALUES (:c, :d, :e, :de, :n, :h, :f, :t, :co, :r, :x)",
            soci::use(company), soci::use(code), soci::use(employee), soci::use(row.detalle), soci::use(node),
            soci::use(child), soci::use(row.filedOn), soci::use(tipo.value, tipo.indicator),
            soci::use(row.confidencial), soci::use(ruta.value, ruta.indicator), soci::use(row.extension);
    } else {
        // The code, NODE and CHILD stay as they are, since they identify the document. The
        // employee is written too, so a corrected row can move a document to someone else.
        sql_ << "UPDATE documents SET cod_empl = :e, detalle = :de, filed_on = :f, tipo_documento = :t,"
                " confidencial = :co, ruta_archivo = :r, extension = :x WHERE cod_empr = :c AND cod_docu = :d",
            soci::use(employee), soci::use(row.detalle), soci::use(row.filedOn), soci::use(tipo.value, tipo.indicator),
            soci::use(row.confidencial), soci::use(ruta.value, ruta.indicator), soci::use(row.extension),
            soci::use(company), soci::use(code);
    }
    return added;
}

}  // namespace appserver
