// The command line and the program folder rule: a terminal start works in the
// working folder, a desktop start in a folder of its own, made once with the data
// folders, the samples and the guide.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/launch.h"
#include "run/run.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

TEST(CommandLine, ReadsTheDesktopFlagAndOneModelFile) {
  struct Case {
    std::vector<std::string> args;
    bool desktop;
    std::string model;
    bool help;
    bool error;
  };
  const Case cases[] = {
      {{}, false, "", false, false},
      {{"--desktop"}, true, "", false, false},
      {{"--desktop", "/m/sphere.stl"}, true, "/m/sphere.stl", false, false},
      {{"wing.stl"}, false, "wing.stl", false, false},
      {{"--", "-odd.stl"}, false, "-odd.stl", false, false},  // a file whose name starts with a dash
      {{"--desktop", ""}, true, "", false, false},            // an empty %f from a menu start
      {{"--help"}, false, "", true, false},
      {{"-h"}, false, "", true, false},
      {{"--fullscreen"}, false, "", false, true},
      {{"a.stl", "b.stl"}, false, "a.stl", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const LaunchOptions o = ParseCommandLine(c.args);
    EXPECT_EQ(o.fromDesktop, c.desktop);
    EXPECT_EQ(o.modelFile.string(), c.model);
    EXPECT_EQ(o.showHelp, c.help);
    EXPECT_EQ(!o.error.empty(), c.error) << o.error;
  }
  EXPECT_NE(CommandLineUsage().find("--desktop"), std::string::npos);
  EXPECT_TRUE(ParseCommandLine({"--version"}).showVersion);
}

// Help and version are answered before the toolkit sees the arguments, so its
// own options may stand beside them; after "--" they are file names.
TEST(CommandLine, HelpAndVersionAreAnsweredAmongTheToolkitsOptions) {
  EXPECT_EQ(AnswerWithoutWindow({"-style", "fusion", "--help"}), CommandLineUsage());
  EXPECT_EQ(AnswerWithoutWindow({"-h"}), CommandLineUsage());
  EXPECT_EQ(AnswerWithoutWindow({"--version", "--desktop"}), VersionLine());
  EXPECT_EQ(VersionLine().rfind("zpr (Zephyrion) ", 0), 0u);
  EXPECT_EQ(AnswerWithoutWindow({"--", "--help"}), "");
  EXPECT_EQ(AnswerWithoutWindow({"wing.stl", "--desktop"}), "");
}

TEST(CommandLine, AWindowNeedsADisplayServerOrAPlatformWithoutOne) {
  struct Case {
    DisplayEnvironment env;
    std::vector<std::string> args;
    bool canOpen;
  };
  const Case cases[] = {
      {{":0", "", ""}, {}, true},
      {{"", "wayland-0", ""}, {}, true},
      {{"", "", ""}, {}, false},  // ssh without X
      {{"", "", "offscreen"}, {}, true},
      {{"", "", "offscreen:fontengine=freetype"}, {}, true},
      {{"", "", "wayland;minimal"}, {}, true},  // a fallback that needs no server
      {{"", "", "xcb"}, {}, false},
      {{"", "", "offscreenish"}, {}, false},
      {{"", "", ""}, {"-platform", "offscreen", "m.stl"}, true},
      {{"", "", "offscreen"}, {"-platform", "xcb"}, false},  // the argument wins
      {{"", "", ""}, {"--", "-platform", "offscreen"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.platform + " " + ::testing::PrintToString(c.args));
    const std::string missing = MissingDesktopSession(c.env, c.args);
    EXPECT_EQ(missing.empty(), c.canOpen) << missing;
    if (!c.canOpen) {
      EXPECT_EQ(std::count(missing.begin(), missing.end(), '\n'), 1) << missing;
    }
  }
}

// A fake home with documents and data folders, and an installed data folder with
// a guide and two samples.
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zpr-launch-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    user_.working = root_ / "home";
    user_.documents = root_ / "home" / "Documents";
    user_.data = root_ / "home" / ".local" / "share";
    installed_ = root_ / "usr" / "share" / "zephyrion";
    fs::create_directories(user_.working);
    fs::create_directories(installed_ / "samples");
    write(installed_ / "Guide.pdf", "%PDF guide");
    write(installed_ / "samples" / "sphere.stl", "sphere");
    write(installed_ / "samples" / "wing.stl", "wing");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ProgramFolderChoice choose(bool desktop) {
    LaunchOptions o;
    o.fromDesktop = desktop;
    return ChooseProgramFolder(o, user_, installed_);
  }

  fs::path root_, installed_;
  UserFolders user_;
};

TEST_F(ProgramFolder, FromATerminalItIsTheWorkingFolderAndNothingIsMade) {
  const ProgramFolderChoice c = choose(false);
  EXPECT_EQ(c.folder, user_.working);
  EXPECT_TRUE(c.log.empty());
  EXPECT_FALSE(fs::exists(user_.documents));
}

TEST_F(ProgramFolder, FromTheDesktopItIsMadeOnceInTheDocumentsFolder) {
  const fs::path own = user_.documents / "Zephyrion";
  ProgramFolderChoice c = choose(true);
  EXPECT_EQ(c.folder, own);
  for (const char* sub : {"DAT", "STP", "STL", "TST"}) EXPECT_TRUE(fs::is_directory(own / sub)) << sub;
  EXPECT_EQ(read(own / "Guide.pdf"), "%PDF guide");
  EXPECT_EQ(read(own / "STL" / "sphere.stl"), "sphere");
  EXPECT_EQ(read(own / "STL" / "wing.stl"), "wing");
  ASSERT_FALSE(c.log.empty());
  EXPECT_EQ(c.log.front(), "Folder created : " + own.string());

  // The user's own work is left alone on later starts: a removed sample stays
  // removed, a changed one stays changed; only the program's guide comes back.
  fs::remove(own / "STL" / "sphere.stl");
  write(own / "STL" / "wing.stl", "my wing");
  fs::remove(own / "Guide.pdf");
  c = choose(true);
  EXPECT_EQ(c.folder, own);
  EXPECT_FALSE(fs::exists(own / "STL" / "sphere.stl"));
  EXPECT_EQ(read(own / "STL" / "wing.stl"), "my wing");
  EXPECT_EQ(read(own / "Guide.pdf"), "%PDF guide");
  EXPECT_EQ(c.log, std::vector<std::string>{"Copied : " + (own / "Guide.pdf").string()});
}

TEST_F(ProgramFolder, WithoutADocumentsFolderTheDataFolderServes) {
  user_.documents.clear();
  EXPECT_EQ(choose(true).folder, user_.data / "Zephyrion");
  EXPECT_TRUE(fs::is_directory(user_.data / "Zephyrion" / "TST"));
}

TEST_F(ProgramFolder, AFolderThatCannotBeMadeLeavesTheWorkingFolderAndSaysWhy) {
  // A file where the documents folder should be.
  write(user_.documents, "not a folder");
  ProgramFolderChoice c = choose(true);
  EXPECT_EQ(c.folder, user_.working);
  ASSERT_GE(c.log.size(), 2u);
  EXPECT_EQ(c.log[0].rfind("Folder could not be created : ", 0), 0u) << c.log[0];
  EXPECT_EQ(c.log.back(), "The working folder serves.");

  // "Zephyrion" taken by a file.
  fs::remove(user_.documents);
  fs::create_directories(user_.documents);
  write(user_.documents / "Zephyrion", "a file");
  c = choose(true);
  EXPECT_EQ(c.folder, user_.working);
  EXPECT_NE(c.log.back().find("the working folder serves"), std::string::npos);
}

TEST_F(ProgramFolder, MissingSamplesAreReportedNotFatal) {
  fs::remove_all(installed_);
  const ProgramFolderChoice c = choose(true);
  EXPECT_EQ(c.folder, user_.documents / "Zephyrion");
  EXPECT_TRUE(fs::is_directory(c.folder / "STL"));
  EXPECT_EQ(c.log.size(), 3u);  // created, no samples, no guide
}

TEST(Launch, TheReportNamesTheFolderAndEachSolverLibraryFile) {
  EXPECT_EQ(InstalledDataFolder("/usr/bin"), fs::path("/usr/share/zephyrion"));
  ProgramFolderChoice c;
  c.folder = "/home/u/Documents/Zephyrion";
  c.log = {"Folder created : /home/u/Documents/Zephyrion"};
  const std::vector<std::string> lines = LaunchReport(c);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], c.log[0]);
  EXPECT_EQ(lines[1], "Program Folder : /home/u/Documents/Zephyrion");
  // The test program lives beside the built CPU library; no GPU library is built here.
  const fs::path cpu = fs::weakly_canonical(fs::path(ZPR_BIN_DIR) / "libzpr-cpu.so");
  EXPECT_EQ(LocateSolverLibrary("libzpr-cpu.so"), cpu);
  EXPECT_EQ(LocateSolverLibrary("libzpr-none.so"), fs::path());
  EXPECT_EQ(lines[2].rfind("Solver Libraries :\rlibzpr-cpu.so : " + cpu.string() + "\rlibzpr-gpu.so : ", 0), 0u)
      << lines[2];
}

}  // namespace
}  // namespace zpr
