#pragma once
// The account of one integration run: what it was asked to do, how far it
// got and why it stopped, and one entry for every row that has no line in
// the import file and for every line that will not import as written. Kept
// while the run goes on and written at its end beside the import file.
#include <string>
#include <vector>

#include "LineCheck.h"
#include "core/DateTime.h"

namespace module {

// The facts of the run that the report starts with.
struct RunFacts {
  core::DateTime when = 0;  // the click
  std::wstring user, company, from, to, separator, basePath, importFile;
};

class RunReport {
public:
  enum class End { Completed, ByUser, ByUnload, ByWriteError, ByError, ByLastingFailure };
  // What became of a row's copy when the row has no line.
  enum class Copy {
    NotMade,
    Made,       // its line could not be written
    Abandoned,  // the run stopped while the server was copying: it may have been made
    Landed,     // sent ahead, made, but the run ended before the row's turn
  };

  RunReport(RunFacts facts, int rows);

  void CopyDone() { ++copies_; }
  void LineWritten() { ++lines_; }
  // A row without a line, and what became of its copy.
  void RowFailed(int row, std::wstring item, std::wstring source, std::wstring target,
                 std::wstring line, std::wstring message, Copy copy);
  void RowFlagged(int row, std::wstring item, std::wstring line, std::vector<LineFlag> flags);
  // How the walk ended and at which row (1-based; 0 for a completed run);
  // inRow: the stop came during that row, not before it.
  void Ended(End how, int row, std::wstring message = {}, bool inRow = false);

  int CopiesFailed() const;
  int CopiesAbandoned() const;
  // Every row got its line.
  bool Complete() const;
  // Failed or flagged rows, or a run that did not reach its last row.
  bool WorthShowing() const;
  // The counts in one line, for the form's status panel.
  std::wstring StatusLine() const;
  std::vector<std::wstring> Lines() const;

  // Where the report goes beside its import file: the same name and time
  // stamp with "_Informe" and the extension ".log", so that a pick-up of
  // "ArchivoPlanoOnBase_*.TXT" never takes it for an import file.
  static std::wstring NameBeside(const std::wstring& importFile);

private:
  struct Failure {
    int row;
    std::wstring item, source, target, line, message;
    Copy copy;
  };
  struct Flagged {
    int row;
    std::wstring item, line;
    std::vector<LineFlag> flags;
  };
  std::wstring RowLabel(int row, const std::wstring& item) const;
  int CountOf(Copy copy) const;
  // How the walk ended, in words; the counts of a run not complete.
  std::wstring HowText() const;
  std::wstring CountsText() const;

  RunFacts facts_;
  int rows_;
  int copies_ = 0;
  int lines_ = 0;
  std::vector<Failure> failed_;
  std::vector<Flagged> flagged_;
  End end_ = End::Completed;
  int endRow_ = 0;
  bool endInRow_ = false;
  std::wstring endMessage_;
};

// Writes the report beside its import file or, when that folder does not
// take it (gone, full), in the user's profile folder; returns where it went.
// EInOutError with the first failure's reason when neither takes it.
std::wstring SaveReport(const RunReport& report, const std::wstring& importFile);

}  // namespace module
