// zpr-run against the window's batch: the same test files and the same table,
// also when the rows are written apart and collected; and what it does with bad
// input: a clear message, the right exit status, nothing half-written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/batch.h"
#include "files/batch_table.h"
#include "files/loaded_file.h"
#include "files/setup_format.h"
#include "model/model_check.h"
#include "run/time_step.h"
#include "support/run_fixture.h"
#include "support/batch_fixtures.h"
#include "support/faulty_bodies.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

const fs::path kZprRun = fs::path(ZPR_BIN_DIR) / "zpr-run";

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs zpr-run with `args` (already quoted for the shell) in `folder`; its
// standard output goes to `stdoutTo` when given, else it is read back.
Result ZprRun(const fs::path& folder, const std::string& args, const fs::path& stdoutTo = {}) {
  const fs::path out = stdoutTo.empty() ? folder / "stdout.txt" : stdoutTo, err = folder / "stderr.txt";
  // The window's batch may have left the process in a folder since removed.
  fs::current_path(folder);
  std::string command = kZprRun.string();
  command.insert(0, 1, '\'');
  for (const std::string& part : {std::string("' "), args, std::string(" >'"), out.string(), std::string("' 2>'"),
                                  err.string(), std::string("' </dev/null")})
    command += part;
  const int raw = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (stdoutTo.empty()) {
    r.out = ReadFile(out);
    fs::remove(out);
  }
  r.err = ReadFile(err);
  fs::remove(err);
  return r;
}

// zpr-run started in `folder` and left running, its output in files there,
// for a test to send it a signal.
class Running {
 public:
  Running(const fs::path& folder, const std::vector<std::string>& args)
      : out_(folder / "running.out"), err_(folder / "running.err") {
    std::vector<std::string> all{kZprRun.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::dup2(::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
      ::dup2(::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Running() {
    if (pid_ > 0) signalAndWait(SIGKILL);
  }
  // Waits until the standard output holds `text`; false when the program ended first.
  bool waitFor(const std::string& text) {
    for (;;) {
      if (ReadFile(out_).find(text) != std::string::npos) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Sends `signal` and returns the exit status (-1 when a signal ended it).
  int signalAndWait(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out() const { return ReadFile(out_); }
  std::string err() const { return ReadFile(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The CSV table's header and data rows, split at the commas (no field here holds one).
std::vector<std::vector<std::string>> CsvRows(const fs::path& file) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadFile(file));
  for (std::string line; std::getline(in, line);) {
    rows.emplace_back();
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) rows.back().push_back(field);
    if (!line.empty() && line.back() == ',') rows.back().emplace_back();
  }
  return rows;
}

// The field of `column` in data row `row` (from 1).
std::string CsvField(const std::vector<std::vector<std::string>>& rows, std::size_t row, const std::string& column) {
  const auto at = std::find(rows[0].begin(), rows[0].end(), column);
  if (at == rows[0].end() || row >= rows.size()) return "(no " + column + ")";
  return rows[row].at(std::size_t(at - rows[0].begin()));
}

struct ZprRunFixture : ::testing::Test {
  testing::TempFolder folder{"zpr-run"};
  fs::path stp = folder.path / "STP";
  void SetUp() override { fs::create_directories(stp); }
};

TEST_F(ZprRunFixture, TestFilesAndTableAreTheWindowBatchsByteForByte) {
  ASSERT_TRUE(fs::exists(kZprRun));
  // 1 km spheres: one solver step is a few ms, so 6 ms take two or three steps.
  const FacetModel sphere = testing::RefinedSphere(20);
  testing::WriteSetup(stp / "slow.stp", sphere, {.mach = 0.5f, .diameter = 1000, .timeStep = 5, .stopTime = 0.006f});
  testing::WriteSetup(stp / "fast.stp", sphere,
                      {.mach = 1.5f, .grounded = true, .diameter = 1000, .timeStep = 5, .stopTime = 0.006f});

  // The window's batch, multi-core CPU, into DAT.
  {
    auto owner = testing::NewSession();
    Session& s = *owner;
    FillColorTable(s.colors);  // as the window's start-up: the facets' flow colours go into the test files
    s.folders.programFolder = folder.path;
    s.folders.stp = stp;
    s.folders.dat = folder.path / "DAT";
    fs::create_directories(s.folders.dat);
    s.settings.processor = Processor::MultiCore;
    testing::FakeUi ui;
    RunBatch(s, ui, BatchPlan{stp, {"fast.stp", "slow.stp"}}, DefaultSolverBinding());
    ASSERT_EQ(ui.messages.size(), 1u) << ui.messages.front().text;
  }
  const fs::path window = folder.path / "DAT";
  ASSERT_EQ(testing::TableRows(window / kBatchTableFile).size(), 4u);

  // zpr-run with its defaults (multi-core CPU, ./DAT), output to a file: one plain line per refresh.
  const fs::path cli = folder.path / "cli";
  fs::create_directories(cli);
  const Result r = ZprRun(cli, "'" + (stp / "fast.stp").string() + "' '" + (stp / "slow.stp").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_NE(r.out.find("fast.stp: run time 0.00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" of 0.006000 s, "), std::string::npos) << r.out;

  EXPECT_EQ(Names(cli / "DAT"), (std::vector<std::string>{"BatchData.csv", "BatchData.txt", "fast.tst",
                                                          "fast_history.csv", "slow.tst", "slow_history.csv"}));
  for (const char* name : {"fast.tst", "slow.tst", "BatchData.txt"}) {
    SCOPED_TRACE(name);
    const std::string expected = ReadFile(window / name);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(ReadFile(cli / "DAT" / name) == expected);
  }

  // The same items run apart (one process each, rows only) and collected give the same table.
  const fs::path rows = folder.path / "rows";
  for (const char* name : {"slow.stp", "fast.stp"}) {
    const Result item = ZprRun(folder.path, "--quiet --rows-only --out rows '" + (stp / name).string() + "'");
    ASSERT_EQ(item.status, 0) << item.err;
    EXPECT_EQ(item.out, "");
  }
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"fast.csvrow", "fast.row", "fast.tst", "fast_history.csv",
                                                     "slow.csvrow", "slow.row", "slow.tst", "slow_history.csv"}));
  const Result collected = ZprRun(folder.path, "--collect rows");
  ASSERT_EQ(collected.status, 0) << collected.err;
  EXPECT_TRUE(ReadFile(rows / kBatchTableFile) == ReadFile(window / kBatchTableFile));
  EXPECT_TRUE(ReadFile(rows / kBatchCsvFile) == ReadFile(window / kBatchCsvFile));
  EXPECT_TRUE(ReadFile(rows / "fast.tst") == ReadFile(window / "fast.tst"));

  // --export-flow: the ParaView files beside the test file, the test file unchanged.
  const Result exported = ZprRun(folder.path, "--quiet --export-flow --out flow '" + (stp / "slow.stp").string() + "'");
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(Names(folder.path / "flow"), (std::vector<std::string>{"BatchData.csv", "BatchData.txt", "slow.tst", "slow.vtm",
                                                                    "slow_coarse.vti", "slow_fine.vti",
                                                                    "slow_history.csv", "slow_surface.vtp"}));
  EXPECT_TRUE(ReadFile(folder.path / "flow" / "slow.tst") == ReadFile(window / "slow.tst"));
  const std::string vtm = ReadFile(folder.path / "flow" / "slow.vtm");
  for (const char* file : {"\"slow_fine.vti\"", "\"slow_coarse.vti\"", "\"slow_surface.vtp\""})
    EXPECT_NE(vtm.find(file), std::string::npos) << vtm;
  EXPECT_GT(fs::file_size(folder.path / "flow" / "slow_fine.vti"), 250ull * 250 * 250 * 34);
}

// A test file that cannot be written (a folder in its place) gives its item up:
// named with its reason, no row, the others finish, and the count ends the
// output with exit status 1.
TEST_F(ZprRunFixture, TheModelCheckIsPrintedForEachItemAndRepairMendsTheModelBeforeTheMesh) {
  ASSERT_TRUE(fs::exists(kZprRun));
  // The cup as loaded (unrefined): --repair closes it and refines the lid before the mesh.
  testing::WriteSetup(stp / "cup.stp", testing::openCup(), {.diameter = 1000, .timeStep = 5, .stopTime = 0.006f});
  const Result r = ZprRun(folder.path, "--repair --out DAT '" + (stp / "cup.stp").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("cup.stp: Model check : 48 open edges, "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("zpr-run: cup.stp: Warning: The model is not closed: 48 open edges."), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("cup.stp: Repair Model : "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cup.stp: Model check : closed and oriented outward, 1 shell"), std::string::npos) << r.out;
  // The mesh of the repaired model agrees with the volume it encloses.
  EXPECT_EQ(r.err.find("solid volume"), std::string::npos) << r.err;
  // The test file keeps the repaired model.
  Session read;
  ASSERT_EQ(ReadLayoutFile(read, (folder.path / "DAT" / "cup.tst").string(), true).errorNumber, 0);
  EXPECT_TRUE(CheckModel(read.model).sound());
}

TEST_F(ZprRunFixture, ATestFileNotWrittenGivesItsItemUpAndTheRestFinish) {
  const FacetModel sphere = testing::RefinedSphere(20);
  for (const char* name : {"a.stp", "b.stp", "c.stp"})
    testing::WriteSetup(stp / name, sphere, {.diameter = 1000, .timeStep = 5, .stopTime = 0.006f});
  fs::create_directories(folder.path / "DAT" / "b.tst");

  const Result r = ZprRun(folder.path, "--quiet STP/a.stp STP/b.stp STP/c.stp");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zpr-run: STP/b.stp: DAT/b.tst could not be written: permission denied or not a file\n"
            "zpr-run: 1 of 3 setups given up\n");
  const auto rows = testing::TableRows(folder.path / "DAT" / kBatchTableFile);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2][0], "a");
  EXPECT_EQ(rows[3][0], "c");
  EXPECT_EQ(Names(folder.path / "DAT"), (std::vector<std::string>{"BatchData.csv", "BatchData.txt", "a.tst",
                                                                   "a_history.csv", "b.tst", "c.tst", "c_history.csv"}));
  EXPECT_TRUE(fs::is_directory(folder.path / "DAT" / "b.tst"));
}

TEST_F(ZprRunFixture, BadInputIsNamedWithItsReasonAndLeavesNoPartialFile) {
  // A setup cut short after its header: damaged.
  testing::WriteSetup(stp / "whole.stp", testing::RefinedSphere(10), {});
  const std::string whole = ReadFile(stp / "whole.stp");
  std::ofstream(stp / "cut.stp", std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(stp / "header.stp", std::ios::binary) << whole.substr(0, 9);
  std::ofstream(folder.path / "plain-file") << "x";
  // A STEP file under a setup file's extension, read as a model: it holds no body.
  std::ofstream(stp / "body.stp", std::ios::binary) << "ISO-10303-21;\nHEADER;\nENDSEC;\nEND-ISO-10303-21;\n";
  // Damaged models of the other formats, named by their extensions.
  std::ofstream(stp / "body.obj") << "v 0 0\n";
  std::ofstream(stp / "body.stl") << "solid body\nendsolid body\n";

  struct Case {
    const char* args;
    int status;
    std::vector<const char*> inMessage;
    std::vector<std::string> outFolder;  // what the output folder holds afterwards
  };
  const std::vector<Case> cases{
      {"--out out STP/missing.stp", 1, {"STP/missing.stp", "no such file"}, {}},
      {"--out out STP/cut.stp", 1, {"STP/cut.stp", "cannot read the setup", "Error #"}, {}},
      {"--out out STP/header.stp", 1, {"STP/header.stp", "damaged setup file"}, {}},
      {"--out out plain-file", 1, {"plain-file: not a setup file"}, {}},
      {"--out out STP/body.stp", 1, {"STP/body.stp: STEP file invalid. Unable to read!"}, {}},
      {"--out out STP/body.obj STP/whole.stp", 1, {"STP/body.obj: OBJ file invalid. Unable to read!", "1 of 2"}, {}},
      {"--out out STP/body.stl", 1, {"STP/body.stl: ", "STL file invalid. Unable to read!"}, {}},
      {"--out out STP/missing.obj", 1, {"STP/missing.obj: cannot read the model: no such file"}, {}},
      {"--unit furlong STP/whole.stp", 2, {"option '--unit': 'furlong' is not mm, cm, m, yd, ft or in"}, {}},
      {"--write-setups W STP/whole.stp", 2, {"--write-setups needs --vary or a model file"}, {}},
      {"--rows-only --out out STP/cut.stp", 1, {"STP/cut.stp", "damaged"}, {}},
      {"--out plain-file/out STP/whole.stp", 1, {"plain-file/out", "cannot create the output folder"}, {}},
      {"--collect plain-file", 1, {"plain-file", "not a folder"}, {}},
      {"--bogus STP/whole.stp", 2, {"unknown option '--bogus'", "--help"}, {}},
      {"--processor abacus STP/whole.stp", 2, {"unknown processor 'abacus'"}, {}},
      {"--out", 2, {"'--out' needs a value"}, {}},
      {"", 2, {"no setup file"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(folder.path / "out");
    const Result r = ZprRun(folder.path, c.args);
    EXPECT_EQ(r.status, c.status);
    for (const char* part : c.inMessage) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    const bool made = fs::exists(folder.path / "out");
    EXPECT_EQ(made ? Names(folder.path / "out") : std::vector<std::string>{}, c.outFolder);
    if (made && !c.outFolder.empty()) {
      // The table holds its two header rows and nothing else.
      EXPECT_EQ(testing::TableRows(folder.path / "out" / kBatchTableFile).size(), 2u);
    }
  }
  // Nothing was left in the setup folder or the working folder either.
  EXPECT_EQ(Names(stp), (std::vector<std::string>{"body.obj", "body.stl", "body.stp", "cut.stp", "header.stp",
                                                   "whole.stp"}));
  EXPECT_EQ(Names(folder.path), (std::vector<std::string>{"STP", "plain-file"}));

  const Result help = ZprRun(folder.path, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: zpr-run ", 0), 0u);
  const Result version = ZprRun(folder.path, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("zpr-run (Zephyrion) ", 0), 0u);
  // Output that cannot be written is a failure, with its reason.
  for (const char* option : {"--version", "--help"}) {
    SCOPED_TRACE(option);
    const Result full = ZprRun(folder.path, option, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot write the standard output"), std::string::npos) << full.err;
  }
}

// Every setup is read before anything is written: a mistyped name among good
// ones leaves the last sweep's table and test files as they were, and runs nothing.
TEST_F(ZprRunFixture, AnUnreadableSetupLeavesTheLastTableByteForByte) {
  testing::WriteSetup(stp / "whole.stp", testing::RefinedSphere(10), {});
  const fs::path dat = folder.path / "DAT";
  fs::create_directories(dat);
  const std::string lastSweep = "Item\tTest\r\n-\t-\r\n1\twhole.tst\r\n";
  std::ofstream(dat / kBatchTableFile, std::ios::binary) << lastSweep;

  const Result r = ZprRun(folder.path, "STP/whole.stp STP/wohle.stp");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("STP/wohle.stp: cannot read the setup: no such file"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("STP/whole.stp:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
  EXPECT_EQ(Names(dat), std::vector<std::string>{kBatchTableFile});
  EXPECT_TRUE(ReadFile(dat / kBatchTableFile) == lastSweep);
}

// A value after '=' is the value given as the next argument; the help lists each
// option with the forms it takes. None of these rows runs a test.
TEST_F(ZprRunFixture, OptionsTakeTheirValueAfterAnEqualsSign) {
  testing::WriteSetup(stp / "whole.stp", testing::RefinedSphere(10), {});
  std::ofstream(folder.path / "plain-file") << "x";
  fs::create_directories(folder.path / "rows");
  std::ofstream(folder.path / "rows" / "a.row", std::ios::binary) << "1\ta.tst\r\n";

  struct Case {
    const char* args;
    int status;
    const char* inOut;  // in standard output
    const char* inErr;  // in standard error
  };
  const Case cases[] = {
      {"--collect=rows", 0, "rows/BatchData.txt: 1 rows", ""},
      {"-q --collect rows", 0, "", ""},
      {"--processor=cpu1 --out=plain-file/out STP/whole.stp", 1, "", "plain-file/out: cannot create the output folder"},
      {"--processor=gpu --out plain-file/out STP/whole.stp", 1, "", "cannot create the output folder"},
      {"--out=DAT --out=plain-file/out STP/whole.stp", 1, "", "plain-file/out: cannot"},  // the last one counts
      {"--processor=abacus STP/whole.stp", 2, "", "unknown processor 'abacus'"},
      {"--out= STP/whole.stp", 2, "", "option '--out' needs a value"},
      {"STP/whole.stp --collect", 2, "", "option '--collect' needs a value"},
      {"--quiet=maybe STP/whole.stp", 2, "", "--quiet"},
      {"-qx STP/whole.stp", 2, "", "unknown option '-x'"},
      {"-- --out=x", 1, "", "--out=x: cannot read the setup: no such file"},  // a file name after --
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = ZprRun(folder.path, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
    if (*c.inOut == '\0') {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    if (*c.inErr == '\0') {
      EXPECT_EQ(r.err, "");
    }
  }
  EXPECT_FALSE(fs::exists(folder.path / "DAT"));

  const Result help = ZprRun(folder.path, "-h");
  ASSERT_EQ(help.status, 0);
  for (const char* listed : {"\n  -h, --help ", "\n  --version ", "\n  --processor P ", "\n  --out DIR ",
                             "\n  --rows-only ", "\n  --collect DIR ", "\n  --export-flow ", "\n  -q, --quiet ",
                             "--out=DIR", "\n  --checkpoint MINUTES\n", "\n  --resume ", "143 after"})
    EXPECT_NE(help.out.find(listed), std::string::npos) << listed << "\n" << help.out;
}

// A setup as the window loads it.
Session LoadSetup(const fs::path& file) {
  Session s;
  InputFile in(file.string());
  commitLoadedFile(s, std::move(readSetupPart(in, "stp", true, 0).record), false);
  return s;
}

TEST_F(ZprRunFixture, VaryWritesOneSetupPerCombinationNamedByItsValues) {
  const FacetModel sphere = testing::RefinedSphere(10);
  testing::WriteSetup(stp / "base.stp", sphere, {.mach = 0.8f, .stability = 1, .timeStep = 1, .stopTime = 0.002f});
  const Result r = ZprRun(folder.path,
                          "--write-setups W --vary mach=0.1:0.3:0.1 --vary pitch=-4,+0 --vary stability=High "
                          "STP/base.stp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The first --vary slowest; a range stops on its stop despite 0.1 steps not adding up to it.
  std::string order;
  for (const char* mach : {"0.1", "0.2", "0.3"})
    for (const char* pitch : {"-4", "0"})
      order += std::string("W/base_mach") + mach + "_pitch" + pitch + "_stabilityHigh.stp\n";
  EXPECT_EQ(r.out, order);
  EXPECT_EQ(Names(folder.path / "W").size(), 6u);
  EXPECT_FALSE(fs::exists(folder.path / "DAT")) << "nothing is run";

  const double turn = -4 * std::acos(-1.0) / 180;
  for (const char* mach : {"0.1", "0.3"}) {
    for (int pitch : {-4, 0}) {
      const std::string name = std::string("base_mach") + mach + "_pitch" + std::to_string(pitch) + "_stabilityHigh";
      SCOPED_TRACE(name);
      const Session s = LoadSetup(folder.path / "W" / (name + ".stp"));
      EXPECT_EQ(s.settings.machNumber, std::stof(mach));
      EXPECT_EQ(s.settings.stability, 3);
      EXPECT_EQ(s.modelValues.attitudeAngles, (std::array<int, 3>{0, pitch, 0}));
      EXPECT_EQ(s.settings.timeStep, 1.0f) << "what is not varied is kept";
      EXPECT_EQ(s.settings.stopTime, 0.002f);
      ASSERT_EQ(s.model.facets.size(), sphere.facets.size());
      // Turned about the pitch axis as the Attitude Angles dialog turns it; pitch 0 keeps the model.
      for (std::size_t i : {std::size_t(0), sphere.facets.size() / 2}) {
        const Vector3f from = sphere.facets[i].v1, to = s.model.facets[i].v1;
        const double x = pitch == 0 ? from.x : std::cos(turn) * from.x + std::sin(turn) * from.z;
        const double z = pitch == 0 ? from.z : -std::sin(turn) * from.x + std::cos(turn) * from.z;
        EXPECT_NEAR(to.x, x, 1e-4);
        EXPECT_EQ(to.y, from.y);
        EXPECT_NEAR(to.z, z, 1e-4);
      }
    }
  }
}

// A model file is made a setup as the window's Load Model, Dimensions & Units and
// Save Setup would make it, and that setup is varied and run like any other.
TEST_F(ZprRunFixture, AModelFileBecomesTheSetupTheWindowWouldSave) {
  // A cube of side 2 cm, its faces wound outward.
  std::ofstream(stp / "cube.obj") << "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 0 0 2\nv 2 0 2\nv 2 2 2\nv 0 2 2\n"
                                     "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                                     "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";
  const Result r = ZprRun(folder.path, "--unit cm --write-setups W --vary mach=2 STP/cube.obj");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" facets, 0.02 m long, Stop Time "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("W/cube.stp\nW/cube_mach2.stp\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(folder.path / "DAT")) << "nothing is run";

  const Session base = LoadSetup(folder.path / "W" / "cube.stp");
  EXPECT_TRUE(CheckModel(base.model).sound());
  // The window's settings at its start, with the Stop Time and Time Step it advises.
  Session advised;
  advised.model = base.model;
  advised.modelValues = base.modelValues;
  AdviseStopTimeSettings(advised);
  EXPECT_EQ(base.settings.machNumber, TunnelSettings{}.machNumber);
  EXPECT_EQ(base.settings.stopTime, advised.settings.stopTime);
  EXPECT_EQ(base.settings.timeStep, advised.settings.timeStep);
  EXPECT_EQ(LoadSetup(folder.path / "W" / "cube_mach2.stp").settings.machNumber, 2.0f);

  // Refined as Refine Surface does, so that the mesh finds its walls; metres are the default unit.
  EXPECT_GT(base.model.facets.size(), 12u);
  const Result metres = ZprRun(folder.path, "--write-setups M STP/cube.obj");
  ASSERT_EQ(metres.status, 0) << metres.err;
  EXPECT_FLOAT_EQ(LoadSetup(folder.path / "M" / "cube.stp").modelValues.modelDiameter,
                  100 * base.modelValues.modelDiameter);
  // Two models of one name would write one setup twice.
  fs::copy_file(stp / "cube.obj", folder.path / "cube.obj");
  const Result twice = ZprRun(folder.path, "--write-setups T STP/cube.obj cube.obj");
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("T/cube.stp: two setups of this name would be written"), std::string::npos) << twice.err;
}

// The scheme choices vary as the other settings do, kept in each setup written.
TEST_F(ZprRunFixture, VaryOrderAndSteadyWriteASetupOfEachScheme) {
  testing::WriteSetup(stp / "base.stp", testing::RefinedSphere(10), {});
  const Result r = ZprRun(folder.path, "--write-setups W --vary order=2,1 --vary steady=1,0 STP/base.stp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "W/base_order2_steady1.stp\nW/base_order2_steady0.stp\nW/base_order1_steady1.stp\n"
            "W/base_order1_steady0.stp\n");
  EXPECT_EQ(LoadSetup(folder.path / "W" / "base_order2_steady1.stp").settings.scheme, (Scheme{2, 1}));
  EXPECT_EQ(LoadSetup(folder.path / "W" / "base_order1_steady0.stp").settings.scheme, (Scheme{1, 0}));
}

// A steady run from the command line, in second order: the cycles to each
// refresh with their residuals among the progress, the Steady column, a test
// file that reads back steady. An 830 m sphere at Mach 2 takes 0.94 ms a
// second-order cycle: 0.012 s is at most 13 cycles, one call a cycle.
TEST_F(ZprRunFixture, SteadyRunsCyclesShowsTheResidualsAndKeepsTheModeInItsFiles) {
  testing::WriteSetup(stp / "s.stp", testing::RefinedSphere(10),
                      {.mach = 2, .stability = 2, .diameter = 1000, .timeStep = 2.5f, .stopTime = 0.012f});
  const Result r = ZprRun(folder.path, "--steady --order 2 --out OUT STP/s.stp");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("s.stp: Flow : Steady, a refresh every cycle, at most "), std::string::npos) << r.out;
  for (const char* line : {"s.stp: 5 cycles  :  ", "s.stp: 10 cycles  :  "}) {
    const std::size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << line << r.out;
    EXPECT_NE(r.out.substr(at, r.out.find('\n', at) - at).find("  :  residual "), std::string::npos) << r.out;
  }
  const auto rows = CsvRows(folder.path / "OUT" / kBatchCsvFile);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(CsvField(rows, 1, "Steady"), "1");
  EXPECT_EQ(CsvField(rows, 1, "Order"), "2");
  // The test file's scheme field: steady, second order.
  std::ifstream test(folder.path / "OUT" / "s.tst", std::ios::binary);
  char field[4] = {};
  test.seekg(23);
  test.read(field, 4);
  std::int32_t bits = 0;
  std::memcpy(&bits, field, 4);
  EXPECT_EQ(SchemeOfBits(bits), (Scheme{2, 1}));
  // The history beside the test keeps the residuals.
  std::ifstream history(folder.path / "OUT" / "s_history.csv");
  std::string header;
  std::getline(history, header);
  EXPECT_NE(header.find(",residual fine density,residual fine energy,"), std::string::npos) << header;
}

TEST_F(ZprRunFixture, AValueThatCannotBeReadNamesTheOptionAndTheValue) {
  testing::WriteSetup(stp / "base.stp", testing::RefinedSphere(10), {});
  const std::pair<const char*, const char*> cases[] = {
      {"--vary pitch=1.5", "option '--vary': pitch: '1.5' is not a whole number of degrees"},
      {"--vary mach=0.8,fast", "option '--vary': mach: 'fast' is not a number"},
      {"--vary speed=1", "option '--vary': 'speed' is not mach, pressure"},
      {"--vary mach=1:2:0", "option '--vary': mach: '1:2:0' has a step of zero"},
      {"--vary stop=1:0:0.1", "'1:0:0.1' steps away from its stop"},
      {"--vary temperature=-5", "temperature: '-5' is out of range: temperature must be between 100 and 1000"},
      {"--vary mach=30", "option '--vary': mach: '30' is out of range: mach must be between 0.1 and 25"},
      {"--vary stability=4", "stability: '4' is not Low, Medium, High or 1 to 3"},
      {"--vary stability=Extreme", "stability: 'Extreme'"},
      {"--vary yaw", "'yaw' is not NAME=VALUES"},
      {"--until-settled=abc", "option '--until-settled': 'abc' is not a tolerance"},
      {"--until-settled -1", "option '--until-settled': '-1' is not a tolerance"},
      {"--write-setups W", "--write-setups needs --vary"},
      {"--checkpoint=soon", "option '--checkpoint': 'soon' is not a number of minutes (0 or more)"},
      {"--checkpoint=-1", "option '--checkpoint': '-1' is not a number of minutes"},
      {"--order=3", "option '--order': order must be 1 (first) or 2 (second), not '3'"},
      {"--order first", "option '--order': order must be 1 (first) or 2 (second), not 'first'"},
      {"--order=", "option '--order' needs a value"},
      {"--vary order=1,1.5", "option '--vary': order must be 1 (first) or 2 (second), not '1.5'"},
      {"--vary steady=2", "option '--vary': steady must be 0 (time-accurate) or 1 (steady), not '2'"},
      {"--plot --plot-x speed", "option '--plot-x': 'speed' is not mach, pressure, temperature, roll, pitch, yaw"},
      {"--plot-x mach", "--plot-x needs --plot"},
      {"--plot --rows-only", "--plot draws the table: give it to --collect"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args);
    const Result r = ZprRun(folder.path, std::string(args) + " STP/base.stp");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Names(folder.path), (std::vector<std::string>{"STP"})) << "nothing written";

  const Result help = ZprRun(folder.path, "--help");
  for (const char* listed : {"\n  --vary VAR=VALUES\n", "\n  --write-setups DIR\n", "\n  --until-settled [TOL]\n",
                             "\n  --order N ", "\n  --steady ", "the first --vary varies slowest",
                             "pressure (static, hPa)", "steady (0 time-accurate or 1 steady, as --steady)"})
    EXPECT_NE(help.out.find(listed), std::string::npos) << listed << "\n" << help.out;
}

// A real run that ends once its forces have settled: the shortened refreshes,
// the log lines with the change, the settled line, and a completed item with
// its test file and row, well before the stop time.
TEST_F(ZprRunFixture, UntilSettledEndsARunBeforeItsStopTime) {
  // A 33 m sphere in a 1 km tunnel at Mach 2 on Low: one step is 2.4 ms, two
  // flow passes about 40 steps; a Time Step of a tenth of the stop time is
  // too coarse for the monitor and gets shortened.
  testing::WriteSetup(stp / "ball.stp", testing::RefinedSphere(4),
                      {.mach = 1.5f, .stability = 1, .diameter = 1000, .timeStep = 15, .stopTime = 0.15f});
  const Result r = ZprRun(folder.path, "--until-settled 0.2 --vary mach=2 --out OUT STP/ball.stp");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("ball_mach2.stp: Time Step shortened to 2.50 ms so that the forces can be seen to settle.\n"),
            std::string::npos) << r.out;
  // "T s  :  L/D  :  change" at each refresh, then the settled line.
  EXPECT_NE(r.out.find(" s  :  "), std::string::npos) << r.out;
  const std::size_t settled = r.out.find("ball_mach2.stp: Forces settled at ");
  ASSERT_NE(settled, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" s (change below 2.000e-1 over 20 refreshes).\n", settled), std::string::npos) << r.out;
  const double at = std::stod(r.out.substr(settled + std::string("ball_mach2.stp: Forces settled at ").size()));
  EXPECT_LT(at, 0.15) << "the stop time\n" << r.out;
  EXPECT_GT(at, 0.098) << "two flow passes of 33.3 m at 680 m/s come first";

  EXPECT_EQ(Names(folder.path / "OUT"), (std::vector<std::string>{"BatchData.csv", "BatchData.txt", "ball_mach2.tst",
                                                                   "ball_mach2_history.csv", "setups"}));
  const auto rows = testing::TableRows(folder.path / "OUT" / kBatchTableFile);
  ASSERT_EQ(rows.size(), 3u);  // header, units, the item
  EXPECT_EQ(rows[2][0], "ball_mach2");
  EXPECT_EQ(rows[2][1], "2.000") << "the varied Mach number was run";
  EXPECT_EQ(CsvField(CsvRows(folder.path / "OUT" / kBatchCsvFile), 1, "Ended"), "steady");
}

// A 1 km sphere filling the tunnel goes unstable at Mach 0.8 on Low within its
// first steps (4.5 ms each): the item says so and why its run time starts
// again, and finishes on Medium.
TEST_F(ZprRunFixture, AnItemUnstableOnLowSaysSoAndFinishesOnMedium) {
  testing::WriteSetup(stp / "ball.stp", testing::RefinedSphere(20),
                      {.mach = 0.8f, .stability = 1, .diameter = 1000, .timeStep = 20, .stopTime = 0.135f});
  const Result r = ZprRun(folder.path, "--out OUT STP/ball.stp");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("ball.stp: Unstable computation on Low Stability. Running it again on Medium Stability.\n"),
            std::string::npos) << r.out;
  auto owner = testing::NewSession();
  ASSERT_TRUE(ReadLayoutFile(*owner, (folder.path / "OUT" / "ball.tst").string(), true).committed());
  EXPECT_EQ(owner->settings.stability, static_cast<int>(Stability::Medium));
}

// The files of two output folders are the same, byte for byte.
void ExpectSameFiles(const fs::path& expected, const fs::path& actual) {
  ASSERT_EQ(Names(actual), Names(expected));
  for (const std::string& name : Names(expected)) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFile(actual / name) == ReadFile(expected / name));
  }
}

// 1 km spheres at Mach 0.5, one solver step 2.9 ms: a stop at 6 ms takes three
// steps, one at 16 ms six, with refreshes after the 5, 10 and 15 ms marks.
void WriteSweepSetup(const fs::path& file, float stopTime) {
  static const FacetModel sphere = testing::RefinedSphere(20);
  testing::WriteSetup(file, sphere, {.mach = 0.5f, .diameter = 1000, .timeStep = 5, .stopTime = stopTime});
}

// Killed (SIGKILL) on its third item after that item's first checkpoint, the
// same command with --resume runs neither finished item again, goes on with
// the third from its checkpoint, runs the fourth, and leaves every file as an
// uninterrupted run does.
TEST_F(ZprRunFixture, AKilledSweepResumesToTheFilesOfAnUninterruptedOne) {
  for (const char* name : {"a", "b", "d"}) WriteSweepSetup(stp / (std::string(name) + ".stp"), 0.006f);
  WriteSweepSetup(stp / "c.stp", 0.016f);
  const std::vector<std::string> setups{"STP/a.stp", "STP/b.stp", "STP/c.stp", "STP/d.stp"};
  std::string listed;
  for (const std::string& setup : setups) listed += " " + setup;

  const Result whole = ZprRun(folder.path, "--quiet --checkpoint=0 --out whole" + listed);
  ASSERT_EQ(whole.status, 0) << whole.err;

  // A checkpoint at every refresh (an interval of 0.6 ms).
  std::vector<std::string> args{"--checkpoint=0.00001", "--out", "part"};
  args.insert(args.end(), setups.begin(), setups.end());
  {
    Running run(folder.path, args);
    ASSERT_TRUE(run.waitFor("c.stp: Checkpoint at run time ")) << run.out() << run.err();
    EXPECT_EQ(run.signalAndWait(SIGKILL), -1);
  }
  EXPECT_EQ(Names(folder.path / "part"),
            (std::vector<std::string>{"BatchData.csv", "BatchData.txt", "a.tst", "a_history.csv", "b.tst",
                                      "b_history.csv", "c.checkpoint.tst"}));

  const Result resumed = ZprRun(folder.path, "--resume --checkpoint=0.00001 --out part" + listed);
  ASSERT_EQ(resumed.status, 0) << resumed.err << resumed.out;
  EXPECT_EQ(resumed.err, "");
  for (const char* skipped : {"a.stp: finished before, part/a.tst\n", "b.stp: finished before, part/b.tst\n"})
    EXPECT_NE(resumed.out.find(skipped), std::string::npos) << resumed.out;
  EXPECT_EQ(resumed.out.find("a.stp: run time"), std::string::npos) << resumed.out;
  EXPECT_NE(resumed.out.find("c.stp: Continued from checkpoint part/c.checkpoint.tst at run time 0.005"),
            std::string::npos)
      << resumed.out;
  EXPECT_NE(resumed.out.find("d.stp: finished, part/d.tst\n"), std::string::npos) << resumed.out;
  // Test files, histories, the table and its CSV; no checkpoint left.
  ExpectSameFiles(folder.path / "whole", folder.path / "part");
}

// SIGTERM ends the running item at its next refresh with a checkpoint written,
// exit status 143, no test file or row; --resume finishes it to the files of a
// run that went through. That run's checkpoints could not be written (a folder
// stands in their place): each is a line on standard error and the run goes on.
// A resume at another order than the checkpoint's starts the item over.
TEST_F(ZprRunFixture, SigtermLeavesACheckpointAndACheckpointThatCannotBeWrittenLeavesTheRunGoing) {
  WriteSweepSetup(stp / "e.stp", 0.016f);
  fs::create_directories(folder.path / "whole" / "e.checkpoint.tst");
  const Result whole = ZprRun(folder.path, "--quiet --checkpoint=0.00001 --out whole STP/e.stp");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string line =
      "zpr-run: Checkpoint whole/e.checkpoint.tst could not be written: permission denied or not a file; the run "
      "goes on\n";
  EXPECT_EQ(whole.err, line + line) << "one at each of the two refreshes the run goes on from";
  EXPECT_TRUE(fs::is_directory(folder.path / "whole" / "e.checkpoint.tst"));
  fs::remove(folder.path / "whole" / "e.checkpoint.tst");

  {
    // The default interval of 10 minutes: the signal asks for this checkpoint.
    Running run(folder.path, {"--out", "term", "STP/e.stp"});
    ASSERT_TRUE(run.waitFor("e.stp: run time ")) << run.out() << run.err();
    EXPECT_EQ(run.signalAndWait(SIGTERM), 143) << run.err();
    EXPECT_NE(run.out().find("e.stp: Checkpoint at run time "), std::string::npos) << run.out();
    EXPECT_NE(run.err().find("zpr-run: STP/e.stp: interrupted; Checkpoint at run time "), std::string::npos)
        << run.err();
    EXPECT_NE(run.err().find("zpr-run: interrupted by SIGTERM; the same command with --resume goes on\n"),
              std::string::npos)
        << run.err();
  }
  EXPECT_EQ(Names(folder.path / "term"),
            (std::vector<std::string>{"BatchData.csv", "BatchData.txt", "e.checkpoint.tst"}));
  EXPECT_EQ(testing::TableRows(folder.path / "term" / kBatchTableFile).size(), 2u);

  // A first-order checkpoint does not go on in second order: the item starts over.
  fs::copy(folder.path / "term", folder.path / "other");
  const Result other = ZprRun(folder.path, "--quiet --resume --order=2 --checkpoint=0 --out other STP/e.stp");
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.err, "zpr-run: other/e.checkpoint.tst: not continued (another order); the item runs from its setup\n");

  const Result resumed = ZprRun(folder.path, "--quiet --resume --out term STP/e.stp");
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  ExpectSameFiles(folder.path / "whole", folder.path / "term");
}

// Second order: an 83 m sphere's drag keeps swinging by about 0.1 % after two
// flow passes (0.245 s), so the spread rule does not hold at 1e-3 while the
// means of two windows come to agree (at 0.303 s); the CSV names the rule and
// gives each coefficient's mean and swing over the last window.
TEST_F(ZprRunFixture, UntilSettledInSecondOrderEndsByTheMeanRule) {
  testing::WriteSetup(stp / "big.stp", testing::RefinedSphere(10),
                      {.mach = 2, .stability = 1, .diameter = 1000, .timeStep = 2.5f, .stopTime = 0.4f});
  const Result r = ZprRun(folder.path, "--until-settled 1e-3 --order 2 --out OUT STP/big.stp");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out.find("Forces settled at"), std::string::npos) << r.out;
  const std::string line = "big.stp: Mean forces settled at ";
  const std::size_t settled = r.out.find(line);
  ASSERT_NE(settled, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" s (means of two windows of 20 refreshes agree within 1.000e-3; drag swings +-", settled),
            std::string::npos) << r.out;
  const double at = std::stod(r.out.substr(settled + line.size()));
  EXPECT_GT(at, 0.245) << "two flow passes of 83 m at 680 m/s come first";
  EXPECT_LT(at, 0.39) << "the stop time";

  const auto rows = CsvRows(folder.path / "OUT" / kBatchCsvFile);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), rows[0].size());
  EXPECT_EQ(rows[0].back(), "Steady");
  EXPECT_EQ(CsvField(rows, 1, "Steady"), "0");
  EXPECT_EQ(CsvField(rows, 1, "Ended"), "mean");
  EXPECT_EQ(CsvField(rows, 1, "Order"), "2");
  const double cd = std::stod(CsvField(rows, 1, "CD")), mean = std::stod(CsvField(rows, 1, "CD mean"));
  const double swing = std::stod(CsvField(rows, 1, "CD swing"));
  EXPECT_GT(swing, 0);
  EXPECT_LT(swing, 1e-2 * mean) << "the spread rule's window saw less than 1 %";
  // The last refresh is one of the window's: within its range (twice the swing) of the mean.
  EXPECT_LE(std::fabs(cd - mean), 2 * swing);
  for (const char* column : {"CY mean", "CY swing", "CL mean", "CL swing", "Cl mean", "Cm swing", "Cn swing"})
    EXPECT_NO_THROW(std::stod(CsvField(rows, 1, column))) << column;
  // The fixed-width table keeps its 20 columns.
  EXPECT_EQ(testing::TableRows(folder.path / "OUT" / kBatchTableFile).at(2).size(), 20u);
}

}  // namespace
}  // namespace zpr
