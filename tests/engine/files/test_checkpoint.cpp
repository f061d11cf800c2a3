// Checkpoints and what a resumed batch finds: a checkpoint reads back as its
// test with the run state it was written with, a plain test file with none, a
// damaged one not at all; the rows an earlier table holds are found by their
// items' names, whatever their length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/batch_resume.h"
#include "files/checkpoint.h"
#include "files/loaded_file.h"
#include "run/run_loop.h"
#include "support/run_fixture.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

TEST(Checkpoint, ReadsBackAsItsTestWithTheRunStateItWasWrittenWith) {
  testing::TempFolder folder("zpr-checkpoint");
  auto owner = testing::NewSession();
  Session& s = *owner;
  s.model = testing::Cube({0, 0, 0}, 20);
  s.settings.timeStep = 5;
  s.settings.runTime = 0.0123f;
  s.settings.stopTime = 0.04f;
  for (std::size_t i = 0; i < grid::kStateFloats; ++i) {
    s.arrays.coarseState[i] = float(i % 977);
    s.arrays.fineState[i] = -float(i % 983);
  }
  s.settle = {true, 2e-3, 7};
  s.history = {{0.005, {-1.5, 0.25, 3.0}, {0.1, 0.2, 0.3}, 2.0, std::nullopt, std::nullopt},
               {0.010000000707805157, {-1.25, 0.5, 2.5}, {0.4, 0.5, 0.6}, 2.0, 0.1 / 3, std::nullopt}};
  const std::vector<HistoryPoint> history = s.history;
  const fs::path checkpoint = folder.path / "run.checkpoint.tst", plain = folder.path / "run.tst";
  WriteCheckpoint(s, checkpoint.string(), ResumeState{0.015f, 1, s.settle, s.history, std::nullopt});
  writeLayoutFile(s, plain.string(), true);
  EXPECT_GT(fs::file_size(checkpoint), fs::file_size(plain));

  s.history.clear();
  s.settings.runTime = 0;
  const LayoutRead read = ReadLayoutFile(s, checkpoint.string(), true);
  ASSERT_TRUE(read.committed()) << read.errorNumber;
  ASSERT_TRUE(read.resume);
  EXPECT_EQ(read.resume->retry, 1);
  EXPECT_TRUE(read.resume->settle.stopWhenSettled);
  EXPECT_EQ(read.resume->settle.tolerance, 2e-3);
  EXPECT_EQ(read.resume->settle.refreshes, 7);
  EXPECT_EQ(s.history, history);
  EXPECT_EQ(s.settings.runTime, 0.0123f);
  EXPECT_EQ(std::memcmp(s.arrays.fineProperties.get(), s.arrays.fineState.get(), grid::kStateBytes), 0);
  // The run that continues it refreshes first where its loop would have, while
  // the Time Step stays the one it was made with.
  EXPECT_EQ(planRun(s, Pace::OneStep).nextRefresh, 0.015f);
  s.settings.timeStep = 4;
  EXPECT_EQ(planRun(s, Pace::OneStep).nextRefresh, ComputeTimeStep(s).nextRefresh);

  // A plain test file: no run state, and the schedule read before is gone.
  s.settings.timeStep = 5;
  const LayoutRead test = ReadLayoutFile(s, plain.string(), true);
  ASSERT_TRUE(test.committed());
  EXPECT_FALSE(test.resume);
  EXPECT_FALSE(s.run.resumeSchedule);

  // A steady test's checkpoint keeps each point's residuals and the first
  // cycle's figures the next run takes them relative to.
  s.history[1].residual = Residuals{0.5f, 0.25f, 2.0f, 1.5f};
  const std::vector<HistoryPoint> steadyHistory = s.history;
  const Residuals first{3e-3f, 4e-3f, 1e-5f, 2e-5f};
  const fs::path steady = folder.path / "steady.checkpoint.tst";
  WriteCheckpoint(s, steady.string(), ResumeState{0.015f, 0, s.settle, s.history, first});
  EXPECT_EQ(fs::file_size(steady), fs::file_size(checkpoint) + 3 * (4 + 4 * kResidualFigures));
  s.history.clear();
  const LayoutRead steadyRead = ReadLayoutFile(s, steady.string(), true);
  ASSERT_TRUE(steadyRead.committed()) << steadyRead.errorNumber;
  EXPECT_EQ(s.history, steadyHistory);
  ASSERT_TRUE(s.run.resumeSchedule);
  EXPECT_EQ(s.run.resumeSchedule->firstResidual, first);

  // A checkpoint cut short by a byte disagrees with its own counts.
  fs::resize_file(checkpoint, fs::file_size(checkpoint) - 1);
  s.settings.runTime = 0.5f;
  const LayoutRead cut = ReadLayoutFile(s, checkpoint.string(), true);
  EXPECT_FALSE(cut.committed());
  EXPECT_NE(cut.errorNumber, 0);
  EXPECT_EQ(s.settings.runTime, 0.5f) << "nothing committed";
}

// A run killed while it wrote a checkpoint leaves the half-written temporary;
// removing the checkpoint at the item's end takes it too, and nothing else.
TEST(Checkpoint, RemovedWithTheTemporariesAKilledWriteLeft) {
  testing::TempFolder folder("zpr-checkpoint-left");
  const fs::path checkpoint = folder.path / "wing_mach2.checkpoint.tst";
  const auto touch = [&](const std::string& name) { std::ofstream(folder.path / name) << "x"; };
  touch("wing_mach2.checkpoint.tst");
  touch(".wing_mach2.checkpoint.tst.tmp26995-22");
  touch(".wing_mach2.checkpoint.tst.tmp31-0");
  const std::vector<std::string> kept{".wing_mach2.checkpoint.tst.tmp",  ".wing_mach2.checkpoint.tst.tmp12",
                                      ".wing_mach2.checkpoint.tst.tmpa-1", ".wing_mach2.tst.tmp26995-3",
                                      ".wing_mach2.checkpoint.tst.tmp7-1x", "wing_mach2.tst"};
  for (const std::string& name : kept) touch(name);
  fs::create_directory(folder.path / ".wing_mach2.checkpoint.tst.tmp5-5");

  RemoveCheckpoint(checkpoint);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder.path))
    if (e.is_regular_file()) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
  EXPECT_TRUE(fs::is_directory(folder.path / ".wing_mach2.checkpoint.tst.tmp5-5"));
}

// Names of 18, 19 and 25 characters, and one that begins with a 19-character
// name: each row goes to its own item, as the table wrote it, and an item
// without a row in either file has none.
TEST(EarlierRows, FindsEachItemsRowByItsNameWhateverItsLength) {
  testing::TempFolder folder("zpr-earlier-rows");
  const std::map<int, std::string> names{{1, "sphere_mach0.8_pit"},
                                         {2, "sphere_mach2_pitch0"},
                                         {3, "sphere_mach2_pitch02"},
                                         {4, "sphere_mach0.8_pitch-10_y"},
                                         {5, "sphere_mach2"}};
  BatchTable table = BatchTable::InFolder(folder.path);
  table.AppendBatchData(0);
  std::map<int, BatchTable::RowTexts> written;
  for (int index : {2, 1, 3, 4}) {
    BatchRow row;
    row.testName = names.at(index) + ".tst";
    row.settings.machNumber = 2.0f;  // a Mach number's digits right after a 19-character name
    row.forces = {-double(index), 0, 0};
    table.AppendBatchData(index, row);
    written[index] = {BatchTableLine(BatchRowTexts(row)), BatchCsvLine(row)};
  }

  const std::map<int, BatchTable::RowTexts> found = EarlierRows(table, names);
  ASSERT_EQ(found.size(), 4u);
  for (const auto& [index, row] : written) {
    SCOPED_TRACE(names.at(index));
    ASSERT_EQ(found.count(index), 1u);
    EXPECT_EQ(found.at(index).text, row.text);
    EXPECT_EQ(found.at(index).csv, row.csv);
  }

  // The CSV file without the row of item 3: the item has no row to keep.
  std::string csv = BatchCsvHeader();
  for (int index : {1, 2, 4}) csv += written[index].csv;
  std::ofstream(table.csvFile(), std::ios::binary | std::ios::trunc) << csv;
  EXPECT_EQ(EarlierRows(table, names).count(3), 0u);
  EXPECT_EQ(EarlierRows(table, names).size(), 3u);
  // A file that is not such a table holds none.
  std::ofstream(table.file(), std::ios::binary | std::ios::trunc) << "Item\tTest\r\n";
  EXPECT_TRUE(EarlierRows(table, names).empty());
}

}  // namespace
}  // namespace zpr
