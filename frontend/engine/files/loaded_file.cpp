/*
 * Reads setup and test files into a local record and commits it to the session only once the file
 * has been read without error. The window's read and the batch read differ in header tests and in
 * how they report failure, but both end in the same commit, which also yields the log lines.
 */
#include "files/loaded_file.h"

#include <new>

#include "core/format.h"
#include "core/tunnel.h"
#include "model/file_io.h"
#include "model/model.h"

namespace zpr {

std::vector<std::string> commitLoadedFile(Session& s, SetupRecord&& rec, bool test) {
  // Counted before the commit, which moves the model out of the record.
  const int n = rec.model.facetCount();
  commitSetupRecord(s, std::move(rec));
  s.run.resumeSchedule.reset();
  s.run.settledBy.reset();  // a file read holds no run's ending
  if (test) s.run.restorePending = true;
  ModelValues& mv = s.modelValues;
  if (mv.groundedFlag == 1) mv.groundPlaneShown = true;

  const auto& a = mv.attitudeAngles;
  std::vector<std::string> lines;
  lines.push_back("Model of " + fmt::integer(n) + " facets.");
  lines.push_back("Roll, Pitch, Yaw Angles (deg) : " + fmt::integer(a[0]) + ", " + fmt::integer(a[1]) + ", " +
                  fmt::integer(a[2]));
  lines.push_back("Model Center (m) : 0.000, 0.000, " + fmt::fixed(double(mv.modelOffset.z) * gridUnitMetres(mv), 3));
  resetViewAndGrid(s);
  lines.push_back("Grid spacing (m) : " + fmt::fixed(mv.gridSpacing, 3));
  lines.push_back("Grid unit = gu (mm) : " + fmt::fixed(mv.gridSpacing * 40.0f, 3));
  return lines;
}

LayoutRead ReadLayoutFile(Session& s, const std::string& path, bool test) {
  LayoutRead result;
  SetupRecord rec;
  try {
    InputFile r(path);
    // The size of the resume part is needed first, because readSetupPart demands an exact file
    // length: 147 + 76 n bytes plus the extra ones passed here.
    const std::uint64_t resumeBytes = test ? ResumeBytes(r) : 0;
    SetupRead read = readSetupPart(r, test ? "tst" : "stp", true, test ? kTestStateBytes + resumeBytes : 0);
    result.verdict = read.verdict;
    if (read.verdict != HeaderVerdict::Accepted) return result;
    rec = std::move(read.record);
    if (test) {
      if (!s.arrays.allocated()) s.arrays.allocate();
      // Coarse before fine, the order in which writeLayoutFile puts the two states.
      r.readExactly(reinterpret_cast<char*>(s.arrays.coarseProperties.get()), grid::kStateBytes);
      r.readExactly(reinterpret_cast<char*>(s.arrays.fineProperties.get()), grid::kStateBytes);
    }
    if (resumeBytes > 0) result.resume = ReadResumePart(r, resumeBytes);
  } catch (const FileError& e) {
    result.errorNumber = e.number;
    return result;
  } catch (const std::bad_alloc&) {
    result.errorNumber = err::kOutOfMemory;
    return result;
  }
  // The commit clears the resume schedule and the ending of the run, so the resume state is
  // adopted after it; the other way round, a schedule adopted from the file would be lost.
  result.lines = commitLoadedFile(s, std::move(rec), test);
  if (result.resume) AdoptResumeState(s, std::move(*result.resume));
  return result;
}

bool ReadBatchSetup(Session& s, const std::filesystem::path& file, const std::function<void(const std::string&)>& log) {
  log(std::string("Reading Setup file : ") + '\r' + file.string());
  SetupRecord rec;
  int number = 0;
  try {
    InputFile in(file.string());
    // The verdict is dropped here, but a file that is too short, has the wrong length or holds
    // values out of range still throws.
    rec = std::move(readSetupPart(in, "stp", false, 0).record);
  } catch (const FileError& e) {
    number = e.number;
  } catch (const std::bad_alloc&) {
    number = err::kOutOfMemory;
  }
  if (number != 0) {
    log("Setup file invalid. Unable to read! (Error #" + fmt::integer(number) + ")");
    return false;
  }
  for (const std::string& line : commitLoadedFile(s, std::move(rec), false)) log(line);
  return true;
}

}  // namespace zpr
