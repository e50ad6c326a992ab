#include "CopyQuestions.h"

#include <windows.h>

#include <utility>

#include "gui/Application.h"

namespace module {

CopyQuestions::CopyQuestions(std::function<bool()> stopping, std::function<void()> beforeBox)
    : stopping_(std::move(stopping)), beforeBox_(std::move(beforeBox)) {}

CopyQuestions::Answer CopyQuestions::DocumentFailed(const std::wstring& message) {
  if (documentsSilenced_ || Stopping()) return Answer::GoOn;
  gui::Question question{
      L"Error", message, {{IDOK, L"Aceptar"}, {IDCANCEL, L"Cancelar"}}, kNoMoreDocumentBoxes};
  BeforeBox();
  const gui::QuestionAnswer answer = gui::GetApplication().Ask(question);
  if (answer.button == IDCANCEL) return Answer::Cancel;
  documentsSilenced_ = answer.checked;
  return Answer::GoOn;
}

CopyQuestions::Answer CopyQuestions::LastingFailure(const std::wstring& message) {
  if (Stopping()) return Answer::Cancel;
  ++lastingShown_;
  gui::Question question{L"Error",
                         message +
                             L"\n\n«Reintentar» envía otra vez la copia de este documento; "
                             L"«Cancelar» termina la integración aquí.",
                         {{IDRETRY, L"Reintentar"}, {IDCANCEL, L"Cancelar"}}};
  BeforeBox();
  return gui::GetApplication().Ask(question).button == IDRETRY ? Answer::Retry : Answer::Cancel;
}

}  // namespace module
