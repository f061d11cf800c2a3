// The resume part of a checkpoint follows the two state arrays of a test file:
//
//   int32   format of the part, 1
//   float32 nextRefresh (s)
//   int32   retry
//   int32   stopWhenSettled (0/1), float64 tolerance, int32 refreshes
//   int64   h, the history's point count
//   h x     float64 runTime, 3 x float64 forces, 3 x float64 moments,
//           float64 liftToDrag, int32 change present (0/1), float64 change
//   uint64  the length of the whole part, this field and the tag included
//   8 bytes the tag "ZPRCKPT1"
//
// Format 2, of a steady test, adds after each point's change int32 residual
// present (0/1) and 4 x float32 residual figures, and after the history int32
// first figures present (0/1) and 4 x float32 the first cycle's figures; a
// time-accurate test's part stays format 1, byte for byte.
//
// Little-endian, unpadded, as the rest of the file. The tag at the very end
// tells a checkpoint from a plain test file without reading the flow.
#include "files/checkpoint.h"

#include <cstring>
#include <new>

#include "core/format.h"
#include "files/setup_format.h"
#include "model/file_io.h"

namespace zpr {
namespace {

constexpr char kTag[8] = {'Z', 'P', 'R', 'C', 'K', 'P', 'T', '1'};
constexpr std::int32_t kPartFormat = 1, kSteadyPartFormat = 2;
constexpr std::uint64_t kFixedBytes = 4 + 4 + 4 + 4 + 8 + 4 + 8;  // up to the history
constexpr std::uint64_t kPointBytes = 8 * 8 + 4 + 8;
constexpr std::uint64_t kResidualBytes = 4 + 4 * kResidualFigures;  // present, figures
constexpr std::uint64_t kFooterBytes = 8 + sizeof kTag;

template <typename T>
void put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Reads the fields of a byte block in order; FileError past its end.
class Fields {
 public:
  explicit Fields(const std::string& bytes) : bytes_(bytes) {}
  template <typename T>
  T take() {
    if (at_ + sizeof(T) > bytes_.size()) throw FileError{err::kBadRecord};
    T v;
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

void putResidual(std::string& out, const std::optional<Residuals>& r) {
  put(out, std::int32_t(r.has_value()));
  for (float v : r.value_or(Residuals{})) put(out, v);
}

std::optional<Residuals> takeResidual(Fields& f) {
  const bool present = f.take<std::int32_t>() != 0;
  Residuals r;
  for (float& v : r) v = f.take<float>();
  return present ? std::optional(r) : std::nullopt;
}

std::string resumePart(const ResumeState& r) {
  const bool steady = r.firstResidual.has_value();
  std::string out;
  put(out, steady ? kSteadyPartFormat : kPartFormat);
  put(out, r.nextRefresh);
  put(out, std::int32_t(r.retry));
  put(out, std::int32_t(r.settle.stopWhenSettled));
  put(out, r.settle.tolerance);
  put(out, std::int32_t(r.settle.refreshes));
  put(out, std::int64_t(r.history.size()));
  for (const HistoryPoint& h : r.history) {
    put(out, h.runTime);
    for (double f : h.forces) put(out, f);
    for (double m : h.moments) put(out, m);
    put(out, h.liftToDrag);
    put(out, std::int32_t(h.change.has_value()));
    put(out, h.change.value_or(0.0));
    if (steady) putResidual(out, h.residual);
  }
  if (steady) putResidual(out, r.firstResidual);
  put(out, std::uint64_t(out.size() + kFooterBytes));
  out.append(kTag, sizeof kTag);
  return out;
}

ResumeState parseResumePart(const std::string& part) {
  Fields f(part);
  const auto format = f.take<std::int32_t>();
  if (format != kPartFormat && format != kSteadyPartFormat) throw FileError{err::kBadRecord};
  const bool steady = format == kSteadyPartFormat;
  ResumeState r;
  r.nextRefresh = f.take<float>();
  r.retry = f.take<std::int32_t>();
  r.settle.stopWhenSettled = f.take<std::int32_t>() != 0;
  r.settle.tolerance = f.take<double>();
  r.settle.refreshes = f.take<std::int32_t>();
  const auto points = f.take<std::int64_t>();
  // Stability goes from Low up to High: at most two retries.
  const std::uint64_t pointBytes = kPointBytes + (steady ? kResidualBytes : 0);
  if (points < 0 || kFixedBytes + std::uint64_t(points) * pointBytes + (steady ? kResidualBytes : 0) + kFooterBytes != part.size() ||
      r.retry < 0 || r.retry > 2)
    throw FileError{err::kBadRecord};
  r.history.resize(std::size_t(points));
  for (HistoryPoint& h : r.history) {
    h.runTime = f.take<double>();
    for (double& v : h.forces) v = f.take<double>();
    for (double& v : h.moments) v = f.take<double>();
    h.liftToDrag = f.take<double>();
    const bool hasChange = f.take<std::int32_t>() != 0;
    const double change = f.take<double>();
    if (hasChange) h.change = change;
    if (steady) h.residual = takeResidual(f);
  }
  if (steady) r.firstResidual = takeResidual(f);
  return r;
}

bool sameSettle(const SettleSettings& a, const SettleSettings& b) {
  return a.stopWhenSettled == b.stopWhenSettled &&
         (!a.stopWhenSettled || (a.tolerance == b.tolerance && a.refreshes == b.refreshes));
}

bool sameBytes(const auto& a, const auto& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}

// What differs between a setup and a checkpoint of its run, or empty.
std::string setupDifference(const SetupRecord& setup, const SetupRecord& at, int retry, const SchemeOverride& scheme) {
  if (setup.mach != at.mach || setup.pressure != at.pressure || setup.temperature != at.temperature ||
      setup.gasConstant != at.gasConstant || setup.gamma != at.gamma)
    return "another free stream";
  if (setup.diameter != at.diameter || setup.angles != at.angles || setup.groundedFlag != at.groundedFlag ||
      !sameBytes(setup.model.facets, at.model.facets) || std::memcmp(&setup.offset, &at.offset, sizeof setup.offset))
    return "another body, size or attitude";
  if (setup.stopTime != at.stopTime) return "another stop time";
  if (setup.stability + retry != at.stability) return "another stability";
  Scheme wanted = setup.scheme;
  scheme.applyTo(wanted);
  for (const SchemeChoice& c : kSchemeChoices)
    if (ValueOf(wanted, c) != ValueOf(at.scheme, c)) return std::string("another ") + c.noun;
  return {};
}

}  // namespace

std::filesystem::path CheckpointPathFor(const std::filesystem::path& testFile) {
  return testFile.parent_path() / (testFile.stem().string() + ".checkpoint.tst");
}

void RemoveCheckpoint(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) std::filesystem::remove(file, ec);
  // A run killed while it wrote a checkpoint left the half-written one behind.
  RemoveLeftTemporaries(file.string());
}

void WriteCheckpoint(const Session& s, const std::string& path, const ResumeState& state) {
  writeLayoutFile(s, path, true, resumePart(state));
}

std::uint64_t ResumeBytes(InputFile& file) {
  const auto size = std::uint64_t(file.size());
  if (size < TestFileBytes(0) + kFixedBytes + kFooterBytes) return 0;
  char footer[kFooterBytes];
  file.readExactlyAt(static_cast<long long>(size - kFooterBytes), footer, sizeof footer);
  if (std::memcmp(footer + 8, kTag, sizeof kTag) != 0) return 0;
  std::uint64_t bytes;
  std::memcpy(&bytes, footer, sizeof bytes);
  // A count that the file cannot hold is damage, not a plain test file.
  if (bytes < kFixedBytes + kFooterBytes || bytes > size - TestFileBytes(0)) throw FileError{err::kBadRecord};
  return bytes;
}

ResumeState ReadResumePart(InputFile& file, std::uint64_t bytes) {
  std::string part;
  try {
    part.resize(bytes);
  } catch (const std::bad_alloc&) {
    throw FileError{err::kOutOfMemory};
  }
  file.readExactly(part.data(), part.size());
  return parseResumePart(part);
}

void AdoptResumeState(Session& s, ResumeState&& state) {
  s.history = std::move(state.history);
  s.run.resumeSchedule = ResumeSchedule{s.settings.timeStep, state.nextRefresh, state.firstResidual};
}

CheckpointCheck CheckCheckpoint(const std::filesystem::path& checkpoint, const std::filesystem::path& setup,
                                const SettleSettings& settle, const SchemeOverride& scheme) {
  CheckpointCheck check;
  std::error_code ec;
  if (!std::filesystem::exists(checkpoint, ec)) return check;
  try {
    InputFile in(checkpoint.string());
    const std::uint64_t bytes = ResumeBytes(in);
    const SetupRead at = readSetupPart(in, "tst", true, kTestStateBytes + bytes);
    if (bytes == 0 || at.verdict != HeaderVerdict::Accepted) {
      check.problem = "not a checkpoint";
      return check;
    }
    // The part follows the flow, which is not needed here.
    std::string part(bytes, '\0');
    in.readExactlyAt(static_cast<long long>(std::uint64_t(in.size()) - bytes), part.data(), part.size());
    ResumeState state = parseResumePart(part);
    InputFile from(setup.string());
    check.problem = setupDifference(readSetupPart(from, "stp", false, 0).record, at.record, state.retry, scheme);
    if (check.problem.empty() && !sameSettle(state.settle, settle)) check.problem = "another --until-settled";
    if (!check.problem.empty()) return check;
    state.history.clear();
    check.state = std::move(state);
  } catch (const FileError& e) {
    check.problem = "cannot be read: " + fileErrorReason(e.number);
  } catch (const std::bad_alloc&) {
    check.problem = "cannot be read: " + fileErrorReason(err::kOutOfMemory);
  }
  return check;
}

Checkpointer::Checkpointer(std::filesystem::path file, std::chrono::duration<double> every, int retry)
    : file_(std::move(file)), every_(every), retry_(retry), last_(Clock::now()) {}

bool Checkpointer::due() const { return every_.count() > 0 && Clock::now() - last_ >= every_; }

int Checkpointer::write(const Session& s, float nextRefresh) {
  int number = 0;
  try {
    WriteCheckpoint(s, file_.string(), ResumeState{nextRefresh, retry_, s.settle, s.history, s.run.steady.first});
  } catch (const FileError& e) {
    number = e.number;
  } catch (const std::bad_alloc&) {
    number = err::kOutOfMemory;
  }
  last_ = Clock::now();
  return number;
}

std::string CheckpointWrittenLine(float runTime, const std::filesystem::path& file) {
  return "Checkpoint at run time " + fmt::fixed(runTime, 6) + " s: " + file.string();
}

std::string CheckpointFailedLine(const std::filesystem::path& file, int number) {
  return "Checkpoint " + file.string() + " could not be written: " + fileErrorReason(number) + "; the run goes on";
}

std::string ResumedLine(const std::filesystem::path& file, float runTime) {
  return "Continued from checkpoint " + file.string() + " at run time " + fmt::fixed(runTime, 6) + " s";
}

}  // namespace zpr
