// Results that leave the program: the flow for ParaView and the force history as
// CSV, from the File menu and beside the automatic save.
#pragma once

#include <string>

#include "app/ui.h"
#include "core/session.h"
#include "files/flow_export.h"

namespace zpr {

// File > "Export Flow...": asks for NAME.vtm and writes the four files beside
// it; `progress` is told the fraction written. Failures are shown in the error box.
void CmdExportFlow(Session& s, Ui& ui, const ExportProgress& progress = {});

// File > "Export History...": asks for a CSV file and writes the force history.
void CmdExportHistory(Session& s, Ui& ui);

// The history beside a test file (NAME_history.csv), written after the automatic
// save and reported in a box when it cannot be (loading reads it back through
// the engine's ReadHistoryBeside).
bool SaveHistoryBeside(Session& s, Ui& ui, const std::string& testPath);

}  // namespace zpr
