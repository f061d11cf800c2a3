// A setup or test file read for use: the record committed to the session with
// what follows from it, the window's and the Python module's read of a setup or
// test file, and the batch item's read of a setup file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "files/checkpoint.h"
#include "files/setup_format.h"

namespace zpr {

// Commits a read record: the fields, the restore mark of a test's flow, the
// ground plane of a grounded model, the view and grid; an earlier checkpoint's
// schedule is dropped. Returns the log lines that report the model and its grid.
std::vector<std::string> commitLoadedFile(Session& s, SetupRecord&& rec, bool test);

// What reading a setup or test file came to.
struct LayoutRead {
  HeaderVerdict verdict = HeaderVerdict::Accepted;  // another kind, version or edition: nothing committed
  int errorNumber = 0;                              // a damaged or unreadable file: nothing committed
  std::vector<std::string> lines;                   // commitLoadedFile's lines of a committed file
  // A checkpoint's resume part; its history and schedule are the session's already.
  std::optional<ResumeState> resume;
  bool committed() const { return verdict == HeaderVerdict::Accepted && errorNumber == 0; }
};

// Reads a setup file (test false) or a test file with the header tests and
// commits it. A test's two states wait in the property arrays (allocated here
// when needed) until InitFlow restores them; a damaged test may have left part
// of them there, which nothing reads without a committed test. A checkpoint
// reads as a test file whose run goes on as it would have (AdoptResumeState).
LayoutRead ReadLayoutFile(Session& s, const std::string& path, bool test);

// Reads a batch item's setup file without the header tests (they were made when
// it joined the batch). Its log lines go to `log`; a file that cannot be read
// leaves the session as it was and logs "Setup file invalid. Unable to read!"
// with the error's number.
bool ReadBatchSetup(Session& s, const std::filesystem::path& file, const std::function<void(const std::string&)>& log);

}  // namespace zpr
