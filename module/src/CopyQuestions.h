#pragma once
// What the user is asked when a row's copy fails, for the length of one
// integration run. A failure of the document itself shows its "Error" box
// with a way out (Cancelar) and the choice to be told no more about such
// failures in this run; a lasting failure (the target folder or the server)
// pauses the run on one box that offers to send the copy again. Once the run
// is being stopped (Detener Proceso, an unload) nothing is asked any more.
#include <functional>
#include <string>

namespace module {

// How one row's copy ended, once the user answered its box, if any.
struct CopyOutcome {
  enum class Kind {
    Done,
    Failed,     // not made; the run goes on with the next row
    Cancelled,  // not made; the user ends the run here
    Abandoned,  // given up because the run is being stopped; it may have been made
  };
  Kind kind = Kind::Done;
  bool lasting = false;  // the failure was the target's or the server's, not the document's
  std::wstring message;
};

class CopyQuestions {
public:
  enum class Answer { GoOn, Retry, Cancel };

  // stopping: true once the run is being stopped; no box is shown then.
  // beforeBox: called before each box (the progress window draws its values).
  explicit CopyQuestions(std::function<bool()> stopping = {}, std::function<void()> beforeBox = {});

  // "Aceptar" goes on, "Cancelar" (also Esc) ends the run. Silent, and going
  // on, once the user ticked "No volver a mostrar" in an earlier box.
  Answer DocumentFailed(const std::wstring& message);
  // "Reintentar" sends the copy again, "Cancelar" (also Esc) ends the run.
  Answer LastingFailure(const std::wstring& message);
  // How many lasting failures were shown so far.
  int LastingShown() const { return lastingShown_; }

private:
  bool Stopping() const { return stopping_ && stopping_(); }
  void BeforeBox() const {
    if (beforeBox_) beforeBox_();
  }

  std::function<bool()> stopping_;
  std::function<void()> beforeBox_;
  int lastingShown_ = 0;
  bool documentsSilenced_ = false;
};

inline constexpr wchar_t kNoMoreDocumentBoxes[] =
    L"No volver a mostrar este aviso en esta integración";

}  // namespace module
