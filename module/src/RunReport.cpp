/*
 * Gathers what happened in a run and turns it into a status line and the text of a report file.
 * RowFailed, RowFlagged and Ended store what they are given; the counts by state of the copy are
 * worked out from the stored failures whenever a text is built, so they agree with the rows
 * listed. StatusLine and Lines share HowText for the outcome. SaveReport writes the lines beside
 * the import file or, if that fails, in the user's profile folder.
 */
#include "RunReport.h"

#include <windows.h>

#include <utility>

#include "AnsiText.h"
#include "AnsiTextFile.h"
#include "core/Exception.h"

namespace module {

namespace {

// Every entry stays on its own lines, whatever its texts hold.
std::wstring OneLine(const std::wstring& text) {
  // Line breaks become visible marks: "a", CR, LF, "b" comes out as a[CR][LF]b.
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\r') out += L"[CR]";
    else if (c == L'\n') out += L"[LF]";
    else out += c;
  }
  return out;
}

// Only 1 takes the singular, so zero reads "0 filas".
std::wstring Count(int n, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(n) + L" " + (n == 1 ? one : many);
}

std::wstring CopyText(RunReport::Copy copy) {
  switch (copy) {
    case RunReport::Copy::NotMade: return L" (copia no hecha)";
    case RunReport::Copy::Made: return L" (copia hecha, línea no escrita)";
    case RunReport::Copy::Abandoned:
      return L" (copia abandonada al detenerse la integración: puede estar en la carpeta "
             L"Integracion sin línea en el archivo)";
    case RunReport::Copy::Landed:
      return L" (copia hecha sin su línea: la integración terminó antes del turno de la fila)";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so the compiler
  // can warn when a new one is not handled.
  return {};
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Without a slash the whole path is the file name, while FolderOf gives an empty folder.
std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ProfileFolder() {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not a length copied, so the buffer is not
  // used and the folder counts as unknown.
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

void Write(const RunReport& report, const std::wstring& path) {
  // Opened outside the try block: if this throws, there is no file of ours to close or delete.
  AnsiTextFile file(path);
  try {
    for (const std::wstring& line : report.Lines()) file.WriteLine(line);
    // Closing belongs to the write: a failure here also removes the file and reaches SaveReport.
    file.Close();
  } catch (...) {
    // Closed before it is deleted, as Windows can refuse to delete a file that is still open.
    file.CloseQuietly();
    DeleteFileW(path.c_str());  // no half report beside a whole one
    throw;
  }
}

}  // namespace

RunReport::RunReport(RunFacts facts, int rows) : facts_(std::move(facts)), rows_(rows) {}

void RunReport::RowFailed(int row, std::wstring item, std::wstring source, std::wstring target,
                          std::wstring line, std::wstring message, Copy copy) {
  failed_.push_back({row, std::move(item), std::move(source), std::move(target), std::move(line),
                     std::move(message), copy});
}

void RunReport::RowFlagged(int row, std::wstring item, std::wstring line,
                           std::vector<LineFlag> flags) {
  flagged_.push_back({row, std::move(item), std::move(line), std::move(flags)});
}

// A later call replaces the whole of the former one, so an error while the run is being finished
// takes the place of a stop noted during the walk.
void RunReport::Ended(End how, int row, std::wstring message, bool inRow) {
  end_ = how;
  endRow_ = row;
  endMessage_ = std::move(message);
  endInRow_ = inRow;
}

int RunReport::CountOf(Copy copy) const {
  int n = 0;
  for (const Failure& f : failed_) n += f.copy == copy ? 1 : 0;
  return n;
}

int RunReport::CopiesFailed() const { return CountOf(Copy::NotMade); }

int RunReport::CopiesAbandoned() const { return CountOf(Copy::Abandoned); }

// Reaching the last row is not enough: with 10 rows and 9 lines the run ended as Completed, yet
// HowText calls it "incompleto".
bool RunReport::Complete() const { return end_ == End::Completed && lines_ == rows_; }

// Wider than the opposite of Complete: a run with all its lines written is still worth showing if
// one of them was flagged.
bool RunReport::WorthShowing() const {
  return !failed_.empty() || !flagged_.empty() || end_ != End::Completed;
}

std::wstring RunReport::HowText() const {
  const std::wstring at = L"la fila " + std::to_wstring(endRow_) + L" de " + std::to_wstring(rows_);
  // Only a stop by the user or by an unload can come before a row is begun, so only those two use
  // this text; the other ends name the row itself.
  const std::wstring stopAt = (endInRow_ ? L"en " : L"antes de ") + at;
  switch (end_) {
    case End::Completed: return Complete() ? L"completo" : L"incompleto";
    case End::ByUser: return L"detenido por el usuario " + stopAt;
    case End::ByUnload: return L"detenido al cerrarse el programa, " + stopAt;
    case End::ByWriteError: return L"detenido por un error de escritura en " + at;
    case End::ByError: return L"detenido por un error en " + at;
    case End::ByLastingFailure: return L"detenido por una falla que no se resolvió en " + at;
  }
  return {};
}

// Kinds with no rows are left out: 10 rows with 8 lines, one failed and one abandoned copy give "8
// de 10 filas con línea, 1 copia fallida, 1 copia abandonada".
std::wstring RunReport::CountsText() const {
  std::wstring text =
      std::to_wstring(lines_) + L" de " + Count(rows_, L"fila", L"filas") + L" con línea";
  if (int n = CopiesFailed()) text += L", " + Count(n, L"copia fallida", L"copias fallidas");
  if (int n = CopiesAbandoned())
    text += L", " + Count(n, L"copia abandonada", L"copias abandonadas");
  if (int n = CountOf(Copy::Made))
    text += L", " + Count(n, L"copia sin su línea", L"copias sin su línea");
  if (int n = CountOf(Copy::Landed))
    text += L", " + Count(n, L"copia hecha antes de su turno", L"copias hechas antes de su turno");
  return text;
}

// Unlike CountsText, names its five counts even when they are zero; the outcome is added only for
// a run that is not complete.
std::wstring RunReport::StatusLine() const {
  std::wstring line =
      L"Integración: " + Count(rows_, L"fila", L"filas") + L", " +
      Count(copies_, L"copia", L"copias") + L", " +
      Count(lines_, L"línea escrita", L"líneas escritas") + L", " +
      Count(CopiesFailed(), L"copia fallida", L"copias fallidas") + L", " +
      Count(static_cast<int>(flagged_.size()), L"línea señalada", L"líneas señaladas");
  if (!Complete()) line += L"; " + HowText();
  return line;
}

std::wstring RunReport::RowLabel(int row, const std::wstring& item) const {
  return L"Fila " + std::to_wstring(row) + L" de " + std::to_wstring(rows_) + L": " + OneLine(item);
}

std::vector<std::wstring> RunReport::Lines() const {
  std::vector<std::wstring> out = {
      L"Informe de la generación del plano de interface OnBase",
      L"",
      L"Fecha y hora: " + core::FormatDateTime(L"yyyy-mm-dd hh:nn:ss", facts_.when),
      L"Usuario: " + facts_.user,
      L"Empresa: " + facts_.company,
      L"Rango de fechas: " + facts_.from + L" a " + facts_.to,
      L"Separador: " + SeparatorName(facts_.separator),
      L"Path base: " + facts_.basePath,
      L"Archivo de importación: " + facts_.importFile,
      L"Página de códigos: " + std::to_wstring(AnsiCodePage()),
      L"",
      L"Filas: " + std::to_wstring(rows_),
      L"Copias hechas: " + std::to_wstring(copies_),
      L"Líneas escritas: " + std::to_wstring(lines_),
      L"Copias fallidas: " + std::to_wstring(CopiesFailed()),
  };
  // Listed only when there are some, while the counts around it appear in every report.
  if (int n = CopiesAbandoned()) out.push_back(L"Copias abandonadas: " + std::to_wstring(n));
  out.push_back(L"Líneas señaladas: " + std::to_wstring(flagged_.size()));
  // The counts follow in brackets only when the run is not complete; the end's message, if there
  // is one, closes the line.
  out.push_back(L"Resultado: " + HowText() + (Complete() ? L"" : L" (" + CountsText() + L")") +
                (endMessage_.empty() ? L"" : L": " + OneLine(endMessage_)));
  if (!failed_.empty()) {
    out.insert(out.end(), {L"", L"Filas sin línea en el archivo"});
    for (const Failure& f : failed_) {
      out.push_back(RowLabel(f.row, f.item) + CopyText(f.copy));
      out.push_back(L"  Origen: " + OneLine(f.source));
      out.push_back(L"  Destino: " + OneLine(f.target));
      out.push_back(L"  Línea: " + OneLine(f.line));
      out.push_back(L"  Mensaje: " + OneLine(f.message));
    }
  }
  if (!flagged_.empty()) {
    out.insert(out.end(), {L"", L"Líneas escritas que no se importarán como están"});
    for (const Flagged& f : flagged_) {
      out.push_back(RowLabel(f.row, f.item));
      out.push_back(L"  Línea: " + OneLine(f.line));
      // A flagged line was written all the same, so what follows it is one entry for each problem,
      // with the place and column of the value.
      for (const LineFlag& flag : f.flags)
        out.push_back(L"  Valor " + std::to_wstring(flag.position) + L" (" + flag.column + L"): " +
                      OneLine(flag.problem));
    }
  }
  return out;
}

std::wstring RunReport::NameBeside(const std::wstring& importFile) {
  std::wstring stem = importFile;
  if (size_t dot = stem.rfind(L'.');
      dot != std::wstring::npos && dot > stem.find_last_of(L"\\/") + 1)
    stem.erase(dot);
  return stem + L"_Informe.log";
}

// Returns the path where the report really went, which the caller must use instead of assuming the
// one beside the import file. Only a core::Exception leads to the second try; others pass through.
std::wstring SaveReport(const RunReport& report, const std::wstring& importFile) {
  const std::wstring beside = RunReport::NameBeside(importFile);
  try {
    Write(report, beside);
    return beside;
  } catch (const core::Exception& first) {
    const std::wstring profile = ProfileFolder();
    // With no profile folder, or the same one again, a second try has nowhere new to go, so the
    // first error goes on.
    if (profile.empty() || profile == FolderOf(beside)) throw;
    const std::wstring elsewhere = profile + L"\\" + FileNameOf(beside);
    try {
      Write(report, elsewhere);
      return elsewhere;
    } catch (const core::Exception&) {
      // When both places fail, the first error is the one told, since it concerns the folder the
      // user chose for the import file.
      throw core::EInOutError(first.Message());
    }
  }
}

}  // namespace module
