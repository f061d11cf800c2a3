/*
 * Turns failures into message boxes and log lines. RunCommand is the outer guard of a command: an
 * exception derived from std::exception that escapes it goes to ShowErrorReport and then
 * ResetSession. ShowFailure serves callers that have already caught a failure, and leaves the
 * reset to them.
 */
#include "app/error_box.h"

#include "app/app.h"
#include "app/run_commands.h"
#include "core/format.h"
#include "core/settings.h"

namespace zpr {

void ShowErrorReport(Ui& ui, const std::string& description, int number) {
  const std::string text = std::string("The following error has occured in your application:") +
                           std::string(10, ' ') + kCR + kCR + description + ": Error #" + std::to_string(number) +
                           kCR + kCR + "If you cannot resolve this problem, zip and email the STL " + kCR +
                           "model to " + settings::kSupportEmail + " with all the tunnel settings. " + kCR +
                           "Also include the error number and message in your email. " + kCR + kCR +
                           "The program will now be reset. " + kCR;
  ui.message(MsgIcon::Critical, MsgButtons::Ok, kTitleError, text, true);
}

void ShowFailure(Ui& ui, const Failure& f) {
  if (f.unstable())
    ShowUnstableMessage(ui);
  else
    ShowErrorReport(ui, f.description, f.number);
}

std::string FailureLine(const Failure& f) { return f.description + " (Error #" + std::to_string(f.number) + ")"; }

void ShowNumberedError(Session& s, Ui& ui, const std::string& text, int number) {
  ui.setBusy(false);
  WriteLog(s, ui, text);
  ui.message(MsgIcon::Critical, MsgButtons::Ok, " Ventaris Error #" + fmt::integer(number), text + "   ");
}

void RunCommand(Session& s, Ui& ui, const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    // The command may have thrown while the busy state was on, so it ends before the box appears.
    ui.setBusy(false);
    // Reporting and resetting can throw too. A second failure ends here with the busy state
    // cleared, and the reset is not tried again.
    try {
      ShowErrorReport(ui, e.what(), failureOf(e).number);
      ResetSession(s, ui);
    } catch (const std::exception&) {
      ui.setBusy(false);
    }
  }
}

}  // namespace zpr
