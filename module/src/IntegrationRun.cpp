/*
 * Carries one integration from the creation of its import file to the report the user sees. Walk
 * goes over the rows; Row gets the row's copy made and, only once it is done, has WriteLine add
 * its line, while SendAhead sends the copies of later rows so that their answers may already be
 * there at their turn. Finish comes after Walk, whose progress window it needs: it settles the
 * copies left over, closes the file and saves the report. An exception in either one goes through
 * Abandon, which closes the file, saves the report and rethrows.
 */
#include "IntegrationRun.h"

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

#include "CancelDuringCalls.h"
#include "RowPaths.h"
#include "UGnGpiob.h"
#include "UINFOP50.h"
#include "core/Exception.h"
#include "core/Text.h"
#include "gui/Application.h"
#include "hostcomponents/SClientDataSet.h"
#include "hostforms/Ugnproce.h"

namespace module {

namespace {

// A parameter without a value (monostate) gives empty text, and text comes back as it is. Every
// other alternative goes through std::to_wstring, so a type that it does not accept would stop
// this from compiling.
std::wstring ParamText(const SClientDataSet& rows, const wchar_t* name) {
  return std::visit(
      [](const auto& v) -> std::wstring {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::wstring>) return v;
        else if constexpr (std::is_same_v<T, std::monostate>) return L"";
        else return std::to_wstring(v);
      },
      rows.ParamByName(name).GetValue());
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// True for a folder as well as for a file; a path whose attributes cannot be read counts as
// absent.
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// How many later seconds' names an import file may take when the names
// before them are taken.
constexpr int kNameTries = 60;

// The name is only as fine as one second: a click on 2 March 2024 at 14:05:09 gives
// ArchivoPlanoOnBase_20240302_140509.TXT. That is why CreateImportFile looks for a free name in
// steps of a second.
std::wstring ImportFileName(const std::wstring& folder, core::DateTime at) {
  return folder + L"\\ArchivoPlanoOnBase_" + core::FormatDateTime(L"yyyymmdd_hhnnss", at) + L".TXT";
}

// The copies in flight at once: DAREVURA_COPIAS_EN_CURSO, 1..64, else 8. A
// run whose hook stands before each copy sends each at its turn.
constexpr int kDefaultInFlight = 8;
constexpr int kMostInFlight = 64;
// How long the end of a run waits for the answers of copies still in flight.
constexpr unsigned long kLeftWaitMs = 5000;

int CopiesInFlight(bool hooked) {
  if (hooked) return 1;
  wchar_t text[16];
  DWORD length = GetEnvironmentVariableW(L"DAREVURA_COPIAS_EN_CURSO", text, 16);
  // The call returns 0 for an unset or empty variable and the size it needs when the buffer is too
  // short, so both cases end in the default.
  if (length == 0 || length >= 16) return kDefaultInFlight;
  int n = 0;
  for (DWORD i = 0; i < length; ++i) {
    // Blanks are skipped wherever they stand, so "1 6" reads as 16; blanks alone leave n at 0,
    // which the last line turns into the default.
    if (text[i] == L' ') continue;
    // Testing n before it grows keeps it from overflowing, however many digits follow. "640"
    // passes here (n is 64 at the last digit) and is refused by the range test at the end; "6400"
    // is refused here at its fourth digit, with n at 640.
    if (text[i] < L'0' || text[i] > L'9' || n > kMostInFlight) return kDefaultInFlight;
    n = n * 10 + (text[i] - L'0');
  }
  return n >= 1 && n <= kMostInFlight ? n : kDefaultInFlight;
}

// Tries the second of the click and the 59 after it, and takes the first name that CreateNew
// grants. Times count in days, so a second is 1/86400. When all sixty are taken the error names
// the first of them.
AnsiTextFile CreateImportFile(const std::wstring& folder, core::DateTime clicked) {
  constexpr double kSecond = 1.0 / 86400;
  for (int i = 0; i < kNameTries; ++i) {
    if (auto file = AnsiTextFile::CreateNew(ImportFileName(folder, clicked + i * kSecond)))
      return std::move(*file);
  }
  throw core::EInOutError(L"No se puede crear el archivo " + ImportFileName(folder, clicked) +
                          L": ya hay archivos con ese nombre y con los de los " +
                          std::to_wstring(kNameTries - 1) + L" segundos siguientes");
}

}  // namespace

// Members are initialised in the order of their declaration: file_ comes before report_, which
// needs its final path. The callbacks hold `this`, so the object must stay where it is. They also
// read progress_, which is set to null only after questions_ and calls_ are built, so neither
// constructor may call them; until Walk creates the window, the null test keeps them from using
// it.
IntegrationRun::IntegrationRun(TFrmGnGpiob& form, SClientDataSet& rows, const std::wstring& folder,
                               core::DateTime clicked)
    : form_(form),
      rows_(rows),
      file_(CreateImportFile(folder, clicked)),
      report_(
          RunFacts{clicked, gStParUsu, gStCodiEmpr, ParamText(rows, L"P_FEC_INIC"),
                   ParamText(rows, L"P_FEC_FINA"), form.Separador(), form.FPathBase, file_.Path()},
          rows.RecordCount()),
      questions_([this] { return progress_ && StopAsked(); },
                 [this] {
                   if (progress_) progress_->PintarAhora();
                 }),
      calls_(CopiesInFlight(static_cast<bool>(form.AntesDeCopiar)), rows.RecordCount(),
             [this](int row) { return SendAhead(row); }) {}

// progress_ is still null when Walk never ran or could not create the window; then there is
// nothing to free.
IntegrationRun::~IntegrationRun() {
  if (progress_) form_.Free(*progress_);
}

// Needs the progress window: call it only once Walk has set progress_, or test that first as the
// constructor's callback does.
bool IntegrationRun::StopAsked() const {
  return !progress_->ContinuarProceso() || form_.DescargaPedida();
}

// When the user's stop and an unload are both pending, the unload is the one reported.
RunReport::End IntegrationRun::StopEnd() const {
  return form_.DescargaPedida() ? RunReport::End::ByUnload : RunReport::End::ByUser;
}

void IntegrationRun::Walk() {
  try {
    progress_ = &form_.Add<TFrmInfoP50>();
    progress_->Inicializar(rows_.RecordCount(), true);
    progress_->MensajeDelProceso(L"Procesando información de Interface");
    // Made after progress_ is set, because its callback goes through StopAsked. Being local to the
    // try block, it is already gone when Abandon runs.
    CancelDuringCalls cancel(form_.DCOMCnction, [this] { return StopAsked(); });
    for (rows_.First(); !rows_.Eof(); rows_.Next()) {
      // Counted before anything else is done with the row, so that every report entry and end made
      // from here on names this row.
      ++row_;
      const std::wstring item = ItemName();
      progress_->NombreItemActual(item);
      // "Detener Proceso", or an unload, is read once it had its chance to
      // arrive, and honoured before the row's copy.
      if (StopAsked()) {
        report_.Ended(StopEnd(), row_);
        return;
      }
      // The item is marked as ended in the window even when the run stops at it, hence the result
      // is kept and tested afterwards.
      const bool goOn = Row(item);
      progress_->ItemActualTerminado();
      if (!goOn) return;
    }
  } catch (...) {
    Abandon();
  }
}

// Reads the row by its number (row 1 is record 0) rather than through FieldByName, which answers
// for the row where the walk stands.
std::optional<CopyCalls::Sent> IntegrationRun::SendAhead(int row) {
  try {
    const auto text = [&](const wchar_t* field) {
      return core::Trim(rows_.TextAt(row - 1, rows_.FieldIndex(field)));
    };
    const std::wstring& base = form_.FPathBase;
    // The row number, item and paths travel with the call, because CopiesLeft must report them
    // without the walk ever having reached that row.
    CopyCalls::Sent sent;
    sent.row = row;
    sent.item = text(L"Primer Nombre") + L" " + text(L"Primer Apellido");
    RowPaths paths = PathsOfRow(base, text);
    sent.source = std::move(paths.source);
    sent.target = std::move(paths.target);
    sent.call = std::make_unique<PendingGeneric>(
        form_.DCOMCnction, form_.PeticionCopia(base, sent.source, sent.target));
    return sent;
  } catch (const std::exception&) {
    return std::nullopt;  // sent at its turn, where its failure has its place
  }
}

// Waits up to kLeftWaitMs for the copies that no row took. Those that landed count as copies made
// but are listed as rows without a line; the unanswered ones are listed without being counted.
// Both go straight to report_, since the member RowFailed would enter them under row_, the row
// where the walk ended.
void IntegrationRun::CopiesLeft() {
  CopyCalls::Left left = calls_.Finish(kLeftWaitMs);
  for (CopyCalls::Sent& s : left.landed) {
    report_.CopyDone();
    report_.RowFailed(s.row, s.item, s.source, s.target, L"",
                      L"la copia se hizo, pero la integración terminó antes de escribir su línea",
                      RunReport::Copy::Landed);
  }
  for (CopyCalls::Sent& s : left.unanswered)
    report_.RowFailed(s.row, s.item, s.source, s.target, L"",
                      L"la integración terminó antes de que el servidor respondiera a la copia",
                      RunReport::Copy::Abandoned);
}

std::wstring IntegrationRun::ItemName() const {
  return core::Trim(rows_.FieldByName(L"Primer Nombre").AsString()) + L" " +
         core::Trim(rows_.FieldByName(L"Primer Apellido").AsString());
}

// Runs the row in a fixed order: paths, hook, copies ahead, its own copy, then the line. A
// standard exception on the way to the copy becomes a Failed outcome, which costs this row its
// line but lets the walk go on.
bool IntegrationRun::Row(const std::wstring& item) {
  Paths paths;
  CopyOutcome copy;
  try {
    const std::wstring& base = form_.FPathBase;
    RowPaths row = PathsOfRow(base, [&](const wchar_t* field) {
      return core::Trim(rows_.FieldByName(field).AsString());
    });
    paths.source = std::move(row.source);
    paths.target = std::move(row.target);
    if (form_.AntesDeCopiar) form_.AntesDeCopiar(row_);
    // Read before the copy and compared after it: if the copy is not done and the value has
    // changed, a lasting failure came up at this row and sending ahead is paused until a copy
    // succeeds.
    const int shown = questions_.LastingShown();
    calls_.SendAhead(row_, shown);
    // The pending call is owned here and lent to CopiarArchivoDestino as a raw pointer, so it must
    // live until that returns.
    std::unique_ptr<PendingGeneric> sent = calls_.Take(row_, paths.source, paths.target, shown);
    copy = form_.CopiarArchivoDestino(base, paths.source, paths.target, questions_, sent.get());
    // No copy goes ahead while a lasting failure is unresolved.
    if (copy.kind == CopyOutcome::Kind::Done) calls_.Resume();
    else if (questions_.LastingShown() != shown) calls_.Pause();
  } catch (const std::exception& e) {
    copy = {CopyOutcome::Kind::Failed, false, core::MessageOf(e)};
  }
  if (copy.kind != CopyOutcome::Kind::Done) return CopyNotMade(paths, item, copy);
  // Counted before the line is tried: the copy stands even if its line fails, so the report can
  // show more copies than lines.
  report_.CopyDone();
  return WriteLine(paths, item);
}

bool IntegrationRun::CopyNotMade(const Paths& paths, const std::wstring& item,
                                 const CopyOutcome& copy) {
  using Kind = CopyOutcome::Kind;
  // An abandoned copy may still have reached the target folder, so it is marked apart from one
  // that was not made.
  if (copy.kind == Kind::Abandoned) {
    RowFailed(paths, item, LineOrNothing(),
              L"la copia se abandonó al detenerse la integración: " + copy.message,
              RunReport::Copy::Abandoned);
    report_.Ended(StopEnd(), row_, {}, true);
    return false;
  }
  RowFailed(paths, item, LineOrNothing(), copy.message, RunReport::Copy::NotMade);
  // A plain failure ends only this row. What is left below is a cancelled copy, which ends the
  // run; the tests go from a requested stop to a lasting failure to the user's own answer.
  if (copy.kind == Kind::Failed) return true;
  // Cancelled: by the user at the box, or unasked because a stop came first.
  if (StopAsked()) report_.Ended(StopEnd(), row_, {}, true);
  else if (copy.lasting) report_.Ended(RunReport::End::ByLastingFailure, row_, copy.message);
  else report_.Ended(RunReport::End::ByUser, row_, {}, true);
  return false;
}

bool IntegrationRun::WriteLine(const Paths& paths, const std::wstring& item) {
  std::wstring line;
  try {
    // The values are read once and serve both the line and its check, so the flags speak of the
    // very text that is written.
    const std::vector<LineValue> values = form_.ValoresPlano();
    line = form_.LineaDe(values);
    // Checked before the write: if the check threw afterwards, a line already in the file would be
    // reported as missing.
    std::vector<LineFlag> flags = CheckLine(values, form_.Separador());
    try {
      file_.WriteLine(line);
    } catch (const core::EInOutError& e) {
      // The file takes no more lines, so no more copies that it could not
      // list: the run stops at this row, and the copies made so far stay.
      RowFailed(paths, item, line, e.Message(), RunReport::Copy::Made);
      report_.Ended(RunReport::End::ByWriteError, row_, e.Message());
      ShowError(e.Message());
      return false;
    }
    report_.LineWritten();
    if (!flags.empty()) report_.RowFlagged(row_, item, line, std::move(flags));
  } catch (const std::exception& e) {
    // Reached when the line could not be built or checked. `line` is empty if building it failed,
    // and the run goes on with the next row.
    RowFailed(paths, item, line, core::MessageOf(e), RunReport::Copy::Made);
  }
  return true;
}

// Gives the report the line that a failed row would have had. Building it can fail too, and that
// must not replace the copy's own error.
std::wstring IntegrationRun::LineOrNothing() const {
  try {
    return form_.LineaPlano();
  } catch (const std::exception&) {
    return L"";
  }
}

void IntegrationRun::RowFailed(const Paths& paths, const std::wstring& item,
                               const std::wstring& line, std::wstring message,
                               RunReport::Copy copy) {
  if (message.empty())
    message = copy == RunReport::Copy::Made ? L"la línea no se escribió" : L"la copia no se hizo";
  // The window gets the message first, because the report then takes it by move.
  progress_->UltimoError(message);
  report_.RowFailed(row_, item, paths.source, paths.target, line, std::move(message), copy);
}

void IntegrationRun::Finish() {
  try {
    CopiesLeft();
    progress_->Finalizar();
    progress_->Close();
    file_.Close();
  } catch (...) {
    Abandon();
  }
  // Comes after the file is closed and outside the try block, so that trouble with the report is
  // told to the user without turning the run into a failed one.
  Report(true);
  // The program is closing: nothing more to show to a user who has left.
  if (form_.DescargaPedida()) return;
  // A file whose folder went away is nowhere to be shown.
  if (Exists(file_.Path())) form_.MostrarArchivo(file_.Path());
  if (report_.WorthShowing() && !reportPath_.empty()) form_.MostrarArchivo(reportPath_);
}

void IntegrationRun::Report(bool boxOnFailure) {
  std::wstring status = report_.StatusLine();
  try {
    // reportPath_ is set only if the save succeeds; left empty, it tells Finish that there is no
    // report to open.
    reportPath_ = SaveReport(report_, file_.Path());
    // The status names the report's path only when it had to go to another folder than the import
    // file's.
    if (FolderOf(reportPath_) != FolderOf(file_.Path())) status += L"; informe en " + reportPath_;
  } catch (const std::exception& e) {
    status += L"; informe no escrito";
    if (boxOnFailure)
      ShowError(L"No se pudo escribir el informe de la integración: " + core::MessageOf(e));
  }
  form_.LblEstado.SetCaption(status);
}

// Call it only from inside a catch block: it takes the exception being handled, and keeps it so
// that the same one is rethrown after the file and the report are dealt with.
void IntegrationRun::Abandon() {
  const std::exception_ptr error = std::current_exception();
  const std::wstring message = core::CurrentMessage(L"Error desconocido");
  report_.Ended(RunReport::End::ByError, row_, message);
  file_.CloseQuietly();
  Report(false);  // the error itself reaches the user through the application
  std::rethrow_exception(error);
}

void IntegrationRun::ShowError(const std::wstring& message) const {
  if (form_.DescargaPedida()) return;  // no box once the program is closing
  if (progress_) progress_->PintarAhora();
  gui::GetApplication().MessageBox(message, L"Error", MB_OK | MB_ICONERROR);
}

}  // namespace module
