// The boxes that report numbered errors, and the last-resort handler of a command.
#pragma once

#include <functional>
#include <string>

#include "app/ui.h"
#include "core/errors.h"
#include "core/session.h"

namespace zpr {

// "The following error has occured ...: Error #n" (ends in the reset the caller does).
void ShowErrorReport(Ui& ui, const std::string& description, int number);
// A failed run or command: the unstable-computation message for err::kUnstable,
// the error report otherwise.
void ShowFailure(Ui& ui, const Failure& f);
// "description (Error #n)": a failure as one log line.
std::string FailureLine(const Failure& f);
// The log line `text`, then the box titled " Ventaris Error #n" (file and STL errors).
void ShowNumberedError(Session& s, Ui& ui, const std::string& text, int number);
// Runs a menu command. Commands report their own failures; anything that escapes
// one (any exception, FileError and StlError included) ends in the error report
// and the reset, as a failed test does.
void RunCommand(Session& s, Ui& ui, const std::function<void()>& command);

}  // namespace zpr
