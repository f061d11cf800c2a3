// A batch item as a program without a window runs it: the engine alone, a
// recording observer, an injected solver entry. Retries up to High, the item
// given up on High, the unreadable setup skipped; the finished items' histories
// and the CSV table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/batch_item.h"
#include "files/history_csv.h"
#include "model/file_io.h"
#include "support/batch_fixtures.h"
#include "support/temp_folder.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;
using testing::FakeCpu;

struct RecordingItemObserver : BatchItemObserver {
  std::vector<std::string> lines;
  RunObserver run;  // quiet: every error ends the run
  void log(const std::string& line) override { lines.push_back(line); }
  RunObserver& runObserver() override { return run; }
};

SetupRecord StoredSetup(const fs::path& testFile) {
  InputFile in(testFile.string());
  return readSetupPart(in, "tst", true, kTestStateBytes).record;
}

TEST(BatchItem, UnstableRunsRiseToHighThenGiveUpAndUnreadableSetupsAreSkipped) {
  testing::TempFolder folder("zpr-batch-item");
  const fs::path stp = folder.path / "STP", dat = folder.path / "DAT";
  fs::create_directories(stp);
  fs::create_directories(dat);
  const FacetModel body = testing::RefinedSphere(15);
  testing::WriteSetup(stp / "a-low.stp", body, {.mach = 0.8f, .stability = 1});
  testing::WriteSetup(stp / "b-high.stp", body, {.mach = 1.2f, .stability = 3});
  testing::WriteSetup(stp / "c-damaged.stp", body, {.mach = 1.5f});
  fs::resize_file(stp / "c-damaged.stp", 100);
  testing::WriteSetup(stp / "d-good.stp", body, {.mach = 2.0f});

  Session s;
  s.arrays.allocate();
  FakeCpu::reset();
  FakeCpu::action = [&s](float* fine) {
    const float mach = s.settings.machNumber;
    if ((mach == 0.8f && s.settings.stability < 3) || mach == 1.2f) testing::MakeUnstable(fine);
  };
  BatchTable table = BatchTable::InFolder(dat);
  table.AppendBatchData(0);
  RecordingItemObserver observer;
  std::vector<BatchItemEnd> ends;
  int index = 1;
  // The last item runs at the second order in place of its setup's first (zpr-run --order=2).
  for (const char* name : {"a-low.stp", "b-high.stp", "c-damaged.stp", "d-good.stp"}) {
    const std::optional<int> order = std::string(name) == "d-good.stp" ? std::optional<int>(2) : std::nullopt;
    ends.push_back(RunBatchItem(s, {stp / name, dat, index++, order}, table, FakeCpu::binding(), observer));
  }
  FakeCpu::reset();

  EXPECT_EQ(ends, (std::vector<BatchItemEnd>{BatchItemEnd::Finished, BatchItemEnd::Unstable, BatchItemEnd::Skipped,
                                             BatchItemEnd::Finished}));
  std::vector<std::string> unstable;
  for (const auto& l : observer.lines)
    if (l.rfind("Unstable computation on ", 0) == 0) unstable.push_back(l);
  EXPECT_EQ(unstable, (std::vector<std::string>{"Unstable computation on Low Stability.",
                                                "Unstable computation on Medium Stability.",
                                                "Unstable computation on High Stability."}));
  const auto skipped = std::find(observer.lines.begin(), observer.lines.end(), "Setup file skipped : c-damaged.stp");
  ASSERT_NE(skipped, observer.lines.end());
  EXPECT_EQ(*(skipped - 1), "Setup file invalid. Unable to read! (Error #62)");

  // Files and rows of the finished items only; the retry was saved as it ran, on High.
  EXPECT_EQ(fs::file_size(dat / "a-low.tst"), TestFileBytes(body.facetCount()));
  EXPECT_EQ(StoredSetup(dat / "a-low.tst").stability, 3);
  EXPECT_EQ(StoredSetup(dat / "a-low.tst").scheme.order, 1);
  EXPECT_EQ(StoredSetup(dat / "d-good.tst").scheme.order, 2);
  EXPECT_EQ(std::count(observer.lines.begin(), observer.lines.end(), "Order of Accuracy : Second, solver step x 0.800"), 1);
  EXPECT_FALSE(fs::exists(dat / "b-high.tst"));
  EXPECT_FALSE(fs::exists(dat / "c-damaged.tst"));
  EXPECT_EQ(fs::file_size(dat / "d-good.tst"), TestFileBytes(body.facetCount()));
  const auto rows = testing::TableRows(dat / kBatchTableFile);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2][0], "a-low");
  EXPECT_EQ(rows[3][0], "d-good");
  EXPECT_EQ(rows[3][1], "2.000");

  // Beside each test file its force history; the CSV table has the same rows
  // under one header row, with the six coefficients after the 20 columns and the
  // order of accuracy last.
  for (const char* item : {"a-low", "d-good"}) {
    const auto history = ReadHistoryCsv((dat / (std::string(item) + "_history.csv")).string());
    ASSERT_TRUE(history) << item;
    EXPECT_FALSE(history->empty()) << item;
  }
  EXPECT_FALSE(fs::exists(dat / "b-high_history.csv"));
  std::ifstream csv(dat / kBatchCsvFile);
  std::vector<std::vector<std::string>> csvRows;
  for (std::string line; std::getline(csv, line);) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    csvRows.push_back(cells);
  }
  ASSERT_EQ(csvRows.size(), 3u);
  EXPECT_EQ(csvRows[0][1], "Mach-Number");
  EXPECT_EQ(csvRows[0][14], "X-Force (N)");
  EXPECT_EQ(csvRows[0][25], "Cn");
  EXPECT_EQ(csvRows[0][26], "Order");
  EXPECT_EQ(csvRows[0][27], "CD mean");
  EXPECT_EQ(csvRows[0][38], "Cn swing");
  EXPECT_EQ(csvRows[0][39], "Ended");
  EXPECT_EQ(csvRows[0].back(), "Steady");  // the further scheme choice, last
  EXPECT_EQ(csvRows[1][26], "1");
  EXPECT_EQ(csvRows[2][26], "2");
  for (std::size_t r = 1; r < 3; ++r) {
    ASSERT_EQ(csvRows[r].size(), 41u) << r;
    EXPECT_EQ(csvRows[r].back(), "0") << "time-accurate";
    EXPECT_EQ(std::vector<std::string>(csvRows[r].begin(), csvRows[r].begin() + 20), rows[r + 1]) << r;
    // The coefficients, their means and swings are numbers: the body has a front area.
    for (std::size_t c = 20; c < 39; ++c) {
      if (c != 26) {
        EXPECT_NO_THROW((void)std::stod(csvRows[r][c])) << r << ' ' << c;
      }
    }
    EXPECT_EQ(csvRows[r][39], "stop time") << "no monitor: every item runs to its stop time";
  }
}

// A test file that cannot be written (a folder in its place) and a GPU call
// that returns a CUDA error both give the item up: a log line, no row, and an
// older test file of the same name left as it was; the items around them finish.
TEST(BatchItem, ATestFileNotWrittenOrAFailedGpuCallGivesTheItemUpWithoutARow) {
  testing::TempFolder folder("zpr-batch-item");
  const fs::path stp = folder.path / "STP", dat = folder.path / "DAT";
  fs::create_directories(stp);
  fs::create_directories(dat / "b.tst");
  const FacetModel body = testing::RefinedSphere(15);
  for (const char* name : {"a.stp", "b.stp", "c.stp", "d.stp"}) testing::WriteSetup(stp / name, body, {});
  std::ofstream(dat / "c.tst") << "an earlier batch's c";

  Session s;
  s.arrays.allocate();
  FakeCpu::reset();
  testing::FakeGpu::reset();
  BatchTable table(dat / kBatchTableFile);
  table.AppendBatchData(0);
  struct : RecordingItemObserver {
    std::vector<std::string> notWritten;
    void writeFailed(WriteKind kind, const fs::path& file, int number) override {
      notWritten.push_back(NotWrittenLine(kind, file, number));
    }
  } observer;
  std::vector<BatchItemEnd> ends;
  int index = 1;
  for (const char* name : {"a.stp", "b.stp", "c.stp", "d.stp"}) {
    s.settings.processor = name[0] == 'c' ? Processor::Gpu : Processor::SingleCore;
    testing::FakeGpu::result = [] { return 2; };  // cudaErrorMemoryAllocation
    ends.push_back(RunBatchItem(s, {stp / name, dat, index++}, table, FakeCpu::binding(), observer));
  }
  EXPECT_EQ(testing::FakeGpu::calls, 1);
  FakeCpu::reset();
  testing::FakeGpu::reset();

  EXPECT_EQ(ends, (std::vector<BatchItemEnd>{BatchItemEnd::Finished, BatchItemEnd::NotWritten, BatchItemEnd::Failed,
                                             BatchItemEnd::Finished}));
  EXPECT_EQ(observer.notWritten,
            std::vector<std::string>{"Test file b.tst could not be written: permission denied or not a file"});
  std::vector<std::string> givenUp;
  for (const auto& l : observer.lines)
    if (l.rfind("Setup file given up : ", 0) == 0) givenUp.push_back(l);
  EXPECT_EQ(givenUp, (std::vector<std::string>{"Setup file given up : b.stp", "Setup file given up : c.stp"}));

  const auto rows = testing::TableRows(dat / kBatchTableFile);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2][0], "a");
  EXPECT_EQ(rows[3][0], "d");
  EXPECT_TRUE(fs::is_directory(dat / "b.tst"));
  std::ifstream earlier(dat / "c.tst");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier batch's c");
}

}  // namespace
}  // namespace zpr
