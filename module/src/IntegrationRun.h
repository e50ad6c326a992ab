#pragma once
// One integration run from the creation of its import file on: the progress
// window, the walk over the index rows (one copy and one line per row), and
// the end, which closes the file, writes the run's report and shows both.
// Every row ends up in the import file or in the report, with the reason.
//
// The copies of the coming rows are sent ahead (CopyCalls), up to
// DAREVURA_COPIAS_EN_CURSO of them in flight (1..64, 8 when unset), their
// answers taken at each row's turn; a copy that landed after the run ended
// before its row's turn is listed in the report as such.
#include <optional>
#include <string>

#include "AnsiTextFile.h"
#include "CopyCalls.h"
#include "CopyQuestions.h"
#include "RunReport.h"
#include "core/DateTime.h"

class SClientDataSet;
class TFrmGnGpiob;
class TFrmInfoP50;

namespace module {

class IntegrationRun {
public:
  // Creates the import file in the folder under the name of the click's
  // time, or of the first later second whose name no file has yet (so two
  // runs never share a file); an input/output error here leaves at once,
  // before any row and without a report.
  IntegrationRun(TFrmGnGpiob& form, SClientDataSet& rows, const std::wstring& folder,
                 core::DateTime clicked);
  IntegrationRun(const IntegrationRun&) = delete;
  IntegrationRun& operator=(const IntegrationRun&) = delete;
  // Frees the progress window, however the run ended.
  ~IntegrationRun();

  // The progress window and the walk. Stops before a row when the user asked
  // for it, at a row whose copy the user gave up (or that a stop abandoned),
  // and at a row whose line cannot be written. Server calls of the walk are
  // given up as soon as a stop is asked for.
  void Walk();
  // Ends the progress window, closes the import file, writes the report,
  // shows the counts on the status panel and opens the files for the user.
  void Finish();

private:
  struct Paths {
    std::wstring source, target;
  };
  bool StopAsked() const;
  RunReport::End StopEnd() const;
  // One row's copy and line; false when the run must stop at this row.
  bool Row(const std::wstring& item);
  // Reads row (1-based) and sends its copy ahead.
  std::optional<CopyCalls::Sent> SendAhead(int row);
  // The copies sent ahead that the run did not reach, into the report.
  void CopiesLeft();
  // A row whose copy was not made; false when the run stops there.
  bool CopyNotMade(const Paths& paths, const std::wstring& item, const CopyOutcome& copy);
  // The row's line, checked and written; false when the file takes no more.
  bool WriteLine(const Paths& paths, const std::wstring& item);
  // A row without its line: the window's last error and count, and the report.
  void RowFailed(const Paths& paths, const std::wstring& item, const std::wstring& line,
                 std::wstring message, RunReport::Copy copy);
  std::wstring ItemName() const;
  std::wstring LineOrNothing() const;
  // Writes what is known of the report; on failure, says so where it can.
  void Report(bool boxOnFailure);
  // An error that leaves the run: the file closed with its whole lines, the
  // report written with what was done, then the error goes on.
  [[noreturn]] void Abandon();
  void ShowError(const std::wstring& message) const;

  TFrmGnGpiob& form_;
  SClientDataSet& rows_;
  AnsiTextFile file_;
  RunReport report_;
  CopyQuestions questions_;
  CopyCalls calls_;
  TFrmInfoP50* progress_ = nullptr;
  int row_ = 0;  // 1-based number of the row being walked
  std::wstring reportPath_;
};

}  // namespace module
