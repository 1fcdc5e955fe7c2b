// The registered backend and the toolkit in use.
#include <cstdio>

#include "messages.h"
#include "vcl/backend.h"

namespace vcl::backend {
namespace {

TBackend Registered{};  // constant-initialised: a backend may register before main
// Never destroyed: a toolkit cannot be shut down once main has returned (Qt's
// own statics may be gone), so the operating system reclaims it with the
// process. It stays reachable, so leak checkers do not report it.
IToolkit* Current = nullptr;

// What a dialogue that nobody can answer answers.
TModalResult Unanswered(TMsgDlgButtons buttons) {
  if (buttons.Contains(mbOK)) return mrOk;
  if (buttons.Contains(mbCancel)) return mrCancel;
  if (buttons.Contains(mbNo)) return mrNo;
  return mrNone;
}

}  // namespace

TBackend RegisterBackend(const TBackend& backend) {
  const TBackend previous = Registered;
  Registered = backend;
  return previous;
}

const TBackend& RegisteredBackend() { return Registered; }

void StartToolkit() {
  if (Current != nullptr) return;
  if (Registered.CreateToolkit == nullptr) throw Exception(messages::kNoToolkitLinked);
  Current = Registered.CreateToolkit().release();
}

bool ToolkitStarted() { return Current != nullptr; }

IToolkit& Toolkit() {
  if (Current == nullptr) throw Exception(messages::kNotInitialized);
  return *Current;
}

std::unique_ptr<IToolkit> ExchangeToolkit(std::unique_ptr<IToolkit> toolkit) {
  std::unique_ptr<IToolkit> previous(Current);
  Current = toolkit.release();
  return previous;
}

String ProgramName() { return Registered.ProgramName != nullptr ? Registered.ProgramName() : String(); }

TModalResult ShowBareMessage(const TDialogue& dialogue) {
  if (Registered.ShowBareMessage != nullptr) return Registered.ShowBareMessage(dialogue);
  const String line = (dialogue.Title.empty() ? String() : dialogue.Title + ": ") + dialogue.Text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return Unanswered(dialogue.Buttons);
}

}  // namespace vcl::backend
