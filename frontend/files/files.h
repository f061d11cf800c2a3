// Setup and test files.
#pragma once

#include <string>

#include "core/session.h"
#include "core/ui.h"

namespace zpr {

bool WriteSetupFile(Session& s, Ui& ui, const std::string& path);
// Quiet: no log line and no error box; the caller reports a failure (ShowWriteError)
// with the number left in *errorNumber.
bool WriteTestFile(Session& s, Ui& ui, const std::string& path, bool quiet, int* errorNumber = nullptr);
// The write error of an interactive save: log line and box. kind is "Setup" or "Test".
void ShowWriteError(Ui& ui, Session& s, const std::string& kind, int number);
bool ReadSetupFile(Session& s, Ui& ui, const std::string& path);
bool ReadTestFile(Session& s, Ui& ui, const std::string& path);
bool ReadBatchSetup(Session& s, Ui& ui, const std::string& path);

void CmdLoadSetup(Session& s, Ui& ui);
void CmdSaveSetup(Session& s, Ui& ui);
void CmdLoadTest(Session& s, Ui& ui);
void CmdSaveTest(Session& s, Ui& ui);

}  // namespace zpr
