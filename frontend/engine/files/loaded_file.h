// A setup or test file read for use: the record committed to the session with
// what follows from it, and the batch item's read of a setup file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/session.h"
#include "files/setup_format.h"

namespace zpr {

// Commits a read record: the fields, the restore mark of a test's flow, the
// ground plane of a grounded model, the view and grid. Returns the log lines
// that report the model and its grid.
std::vector<std::string> commitLoadedFile(Session& s, SetupRecord&& rec, bool test);

// Reads a batch item's setup file without the header tests (they were made when
// it joined the batch). Its log lines go to `log`; a file that cannot be read
// leaves the session as it was and logs "Setup file invalid. Unable to read!"
// with the error's number.
bool ReadBatchSetup(Session& s, const std::filesystem::path& file, const std::function<void(const std::string&)>& log);

}  // namespace zpr
