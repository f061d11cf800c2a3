// The batch result table: column positions, long texts on one line, the row end,
// the number formats of the columns, the test name rule and the whole-file
// rewrite after every row.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files/batch_table.h"
#include "model/file_io.h"
#include "support/temp_folder.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

std::array<std::string, kBatchColumnCount> texts(std::initializer_list<std::string> first) {
  std::array<std::string, kBatchColumnCount> t;
  int i = 0;
  for (const std::string& s : first) t[i++] = s;
  for (; i < kBatchColumnCount; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "c%d", i + 1);
    t[i] = name;
  }
  return t;
}

// Column i (from 1) starts at position 1 for the first, 20 (i - 1) for the others.
std::size_t start(int column) { return column == 1 ? 0 : std::size_t(20 * (column - 1)) - 1; }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BatchTable, EveryColumnStartsAtItsPositionAndTheRowEndsWithCrThenCrLf) {
  for (const bool units : {false, true}) {
    std::array<std::string, kBatchColumnCount> header;
    for (int i = 0; i < kBatchColumnCount; ++i) header[i] = units ? kBatchColumns[i].unit : kBatchColumns[i].name;
    const std::string line = BatchTableLine(header);
    SCOPED_TRACE(units ? "units" : "names");
    ASSERT_EQ(line.size(), 399u + 3u);
    EXPECT_EQ(line.substr(399), "\r\r\n");
    for (int c = 1; c <= kBatchColumnCount; ++c) {
      const std::size_t from = start(c), to = c == kBatchColumnCount ? 399 : start(c + 1);
      const std::string cell = line.substr(from, to - from);
      EXPECT_EQ(cell, header[c - 1] + std::string(cell.size() - header[c - 1].size(), ' ')) << "column " << c;
    }
  }
}

// The texts of a line split on blanks.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(BatchTable, TextThatReachesTheNextColumnGetsOneBlankAndTheRowStaysOnOneLine) {
  struct Case {
    const char* what;
    std::string first, second;
    std::string expectedHead;  // the line up to the third column's text
  };
  const std::string n18(18, 'a'), n19(19, 'b'), n25(25, 'c'), n45(45, 'd'), v20(20, '1'), v21(21, '2');
  const Case cases[] = {
      {"18 characters fit the first column", n18, "x", n18 + " x" + std::string(19, ' ') + "c3"},
      {"19 characters would touch the second", n19, "x", n19 + " x" + std::string(18, ' ') + "c3"},
      {"a long name", n25, "x", n25 + " x" + std::string(12, ' ') + "c3"},
      {"a name past the third column too", n45, "x", n45 + " x c3"},
      {"20 characters fill a later column", "t", v20, "t" + std::string(18, ' ') + v20 + " c3"},
      {"21 characters pass it", "t", v21, "t" + std::string(18, ' ') + v21 + " c3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto t = texts({c.first, c.second});
    const std::string line = BatchTableLine(t);
    EXPECT_EQ(line.substr(0, c.expectedHead.size()), c.expectedHead);
    ASSERT_EQ(line.substr(line.size() - 3), "\r\r\n");
    const std::string body = line.substr(0, line.size() - 3);
    EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(words(body), std::vector<std::string>(t.begin(), t.end()));
    // The columns return to their positions as soon as there is room.
    EXPECT_EQ(body.substr(start(20), 3), "c20");
  }
}

// Names as --vary makes them; each row must stay one line that splits on
// blanks into its 20 texts, also where a name is 19 characters long.
TEST(BatchTable, RowsOfLongNamesAreOneLineEachAndSplitOnBlanksIntoTheirColumns) {
  testing::TempFolder folder("zpr-batch-table");
  BatchTable table(folder.path / kBatchTableFile);
  table.AppendBatchData(0);
  const std::vector<std::string> names{"sphere_mach2_pit_02", "sphere_mach2_pit_2", "sphere_mach0.8_pitch-2_y4"};
  ASSERT_EQ(names[0].size(), 19u);
  ASSERT_EQ(names[1].size(), 18u);
  ASSERT_EQ(names[2].size(), 25u);
  std::vector<std::array<std::string, kBatchColumnCount>> expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    BatchRow row;
    row.testName = names[i] + ".tst";
    row.settings.machNumber = 2;
    row.settings.staticPressure = 1013.25f;
    row.forces = {-1234.5, 0.5, 2e-3};
    table.AppendBatchData(int(i) + 1, row);
    expected.push_back(BatchRowTexts(row));
    ASSERT_EQ(expected.back()[0], names[i]);
  }
  const std::string text = readAll(table.file());
  std::vector<std::string> lines;
  for (std::size_t from = 0, end; (end = text.find("\r\r\n", from)) != std::string::npos; from = end + 3)
    lines.push_back(text.substr(from, end - from));
  ASSERT_EQ(lines.size(), 2 + names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string& line = lines[2 + i];
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(words(line), std::vector<std::string>(expected[i].begin(), expected[i].end()));
  }
  // A name that fits keeps the layout: the Mach number at position 20.
  EXPECT_EQ(lines[3].substr(19, 5), "2.000");
}

TEST(BatchTable, ColumnsCarryTheirNumberFormats) {
  BatchRow row;
  row.testName = "sphere-mach-0.8.tst";
  row.settings.machNumber = 0.8f;
  row.settings.staticPressure = 2.5f;  // hPa: 250 Pa
  row.settings.staticTemperature = 288.15f;
  row.settings.gasConstant = 287;
  row.settings.specificHeatRatio = 1.4f;
  row.model.attitudeAngles = {10, -5, 0};
  row.model.modelDiameter = 2.4f;  // 0.01 m per grid unit
  row.model.modelOffset = {0, 12.5f, -10};
  row.model.gridSpacing = 0.25f;
  row.forces = {-2.5e4, 0, 123.456};
  row.moments = {-0.00125, 1e-12, 9.9996e5};

  const auto c = BatchRowTexts(row);
  const std::array<std::string, kBatchColumnCount> expected{
      "sphere-mach-0.8", "0.800", "2.500e2", "288.2", "287.00", "1.400",
      "112",  // 0.8 * (1.4 * 50 * 2.5 * 0.8)
      "10.0", "-5.0", "0.0", "0.000", "0.125", "-0.100",
      "N/A",  // not grounded
      "-2.500e4", "0.000e0", "1.235e2", "-1.250e-3", "1.000e-12", "1.000e6"};
  for (int i = 0; i < kBatchColumnCount; ++i) EXPECT_EQ(c[i], expected[i]) << kBatchColumns[i].name;

  row.model.groundedFlag = 1;
  EXPECT_EQ(BatchRowTexts(row)[13], "-1.250");  // five grid spacings below the tunnel floor line
}

TEST(BatchTable, TestNameIsTheSetupNameWithTheTestExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"sphere.stp", "sphere.tst"},
      {"Wing M0.8 a=4.stp", "Wing M0.8 a=4.tst"},
      {"UPPER.STP", "UPPER.tst"},
      {"no-extension", "no-extension.tst"},
      {"two.ext.setup", "two.ext.tst"},
  };
  for (const auto& [setup, test] : cases) EXPECT_EQ(BatchTestName(setup), test) << setup;
}

TEST(BatchTable, EveryChangeRewritesTheWholeFileAndARowWhoseWriteFailedIsLeftOut) {
  testing::TempFolder folder("zpr-batch-table");
  BatchTable table(folder.path / "DAT" / kBatchTableFile);
  BatchRow a, b;
  a.testName = "a.tst";
  b.testName = "b.tst";

  // No DAT folder yet: the header cannot be written, and nothing is left behind.
  EXPECT_THROW(table.AppendBatchData(0), FileError);
  fs::create_directories(folder.path / "DAT");
  table.AppendBatchData(0);
  const std::string headers = readAll(table.file());
  ASSERT_EQ(headers.size(), 2u * 402u);
  EXPECT_EQ(headers.substr(0, 20), "Test-Name          M");
  EXPECT_EQ(headers.substr(402, 20), "-                  -");

  table.AppendBatchData(1, a);
  EXPECT_EQ(readAll(table.file()), headers + BatchTableLine(BatchRowTexts(a)));

  // A write that fails (a folder in the way) drops its row (its item is given
  // up); the next write brings back the rows before it.
  fs::rename(table.file(), folder.path / "aside");
  fs::create_directory(table.file());
  EXPECT_THROW(table.AppendBatchData(2, b), FileError);
  fs::remove(table.file());
  BatchRow c;
  c.testName = "c.tst";
  table.AppendBatchData(3, c);
  EXPECT_EQ(readAll(table.file()), headers + BatchTableLine(BatchRowTexts(a)) + BatchTableLine(BatchRowTexts(c)));
  EXPECT_EQ(table.dataRows(), 2);

  // Index 0 starts anew.
  table.AppendBatchData(0);
  EXPECT_EQ(readAll(table.file()), headers);
}

}  // namespace
}  // namespace zpr
