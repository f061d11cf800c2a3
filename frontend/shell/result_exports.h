// Results that leave the program: File > "Export Flow..." writes the flow files
// (about a gigabyte) under a progress dialog owned by `parent`.
#pragma once

#include "app/ui.h"
#include "core/session.h"

class QWidget;

namespace zpr::shell {

void exportFlowWithProgress(Session& s, Ui& ui, QWidget* parent);

}  // namespace zpr::shell
