// The main window's core: the log writer, the state table, start-up, the GPU
// rule, the settings boxes, the choice menus, the closing query and Help.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>

#include "app/app.h"
#include "run/run.h"
#include "core/format.h"
#include "core/settings.h"
#include "model/file_io.h"
#include "support/fake_ui.h"
#include "support/temp_folder.h"

namespace zpr {
namespace {

using testing::FakeUi;
namespace fs = std::filesystem;

// Runs a test body with a fresh temporary folder as the working folder.
class InTempFolder : public ::testing::Test {
 protected:
  // The current test's name goes into the folder's prefix, so folders of different tests can be
  // told apart. The name is only known once the test is running, which is why this happens here
  // and not in a constructor argument.
  void SetUp() override {
    // Must be read before the working folder changes below, or TearDown would have nothing to go
    // back to.
    previous_ = fs::current_path();
    temp_ = std::make_unique<testing::TempFolder>(std::string("zpr-app-") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    folder_ = temp_->path;
    fs::current_path(folder_);
  }
  // The process steps out of the temporary folder first and drops the folder's owner second. In
  // the other order the working folder could vanish under the process, and the next test's call of
  // current_path() could fail.
  void TearDown() override {
    fs::current_path(previous_);
    temp_.reset();
  }
  // Held by pointer so that SetUp can create it with the test's name and TearDown can end its life
  // at a chosen moment, after the working folder is restored.
  std::unique_ptr<testing::TempFolder> temp_;
  fs::path previous_, folder_;
};

// ----------------------------------------------------------------------------- WriteLog

TEST(WriteLog, NewLogOnAFullLogLeavesOnlyTheStartLine) {
  Session s;
  FakeUi ui;
  // Fills the log with many lines first, so that the checks below can tell a restarted log from
  // one that merely gained a start line.
  for (int i = 0; i < 200; ++i) WriteLog(s, ui, "line " + std::to_string(i));
  // The clock is read on both sides of the call. The stamp must lie between the two readings,
  // which holds even when a second passes in the middle, so the test needs no fixed time.
  const auto before = std::chrono::system_clock::now();
  StartNewLog(s, ui);
  const auto after = std::chrono::system_clock::now();

  static const std::regex kStart("Log started on \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\r");
  EXPECT_TRUE(std::regex_match(s.logText, kStart)) << s.logText;
  // The stamp is the local time of the call ("yyyy/mm/dd HH:MM:SS" sorts as text).
  const std::string stamp = s.logText.substr(15, 19);
  // "Log started on " is 15 characters and the stamp 19, which gives the cut above. Both bounds
  // allow equality because the stamp has whole seconds and all three times usually fall in the
  // same one.
  EXPECT_LE(fmt::dateTime(before), stamp);
  EXPECT_GE(fmt::dateTime(after), stamp);
  ASSERT_EQ(ui.logChunks.size(), 1u);  // the shell was told to replace its text
  EXPECT_EQ(ui.logChunks[0], s.logText);
}

TEST(WriteLog, MessagesAreFramedByCarriageReturnsAndEventsRunAfterEachCall) {
  Session s;
  FakeUi ui;
  StartNewLog(s, ui);
  // Kept as text because it holds a time stamp; the later checks then compare against this very
  // line and not against a rebuilt one.
  const std::string start = s.logText;
  WriteLog(s, ui, "first");
  WriteLog(s, ui, std::string("two") + kCR + "lines");
  // Each message gets one carriage return before and one after, so two messages in a row are
  // parted by "\r\r", an empty line on screen. Returns inside a message stay single.
  EXPECT_EQ(s.logText, start + "\rfirst\r" + "\rtwo\rlines\r");
  EXPECT_EQ(ui.logChunks.back(), "\rtwo\rlines\r");
  // One for StartNewLog and one for each of the two WriteLog calls: the restart pumps events as
  // well.
  EXPECT_EQ(ui.processEventsCalls, 3);
  // Only StartNewLog restarts the log: text that reads like the command is appended.
  WriteLog(s, ui, "New Log ");
  // Only the beginning is compared: had the text been taken for a restart, the old start line and
  // the messages behind it would have been replaced.
  EXPECT_EQ(s.logText.substr(0, start.size()), start);
}

// ----------------------------------------------------------------------------- state table

// The enable table of the main window, written per state: what each state
// enables and disables; everything else is left as it was.
struct StateCase {
  UiState state;
  // A control found in neither set is expected to be Switch::Keep. One put in both by mistake
  // would be read as enabled, since the test looks there first.
  std::set<Control> enabled, disabled;
  std::array<const char*, 4> captions;  // chkNormal, chkBack, chkColor, lblMain(6); "" = unchanged
};

// The expectations are spelled out here and not taken from uiStateRow, so a change of the real
// table has to be repeated by hand in this one before the test passes again.
std::vector<StateCase> stateCases() {
  using C = Control;
  // The three groups cover the items that mostly switch together. RepairModel is in none of them,
  // so a state that names it nowhere, such as Empty or Running, expects it to be left as it was.
  const std::set<C> fileItems{C::LoadModel, C::SaveModel, C::LoadSetup, C::SaveSetup, C::LoadTest, C::SaveTest, C::RunBatch};
  const std::set<C> runItems{C::Stability, C::Processor, C::StartTest, C::StopTest};
  const std::set<C> editItems{C::InvertNormals, C::InvertFacets, C::ChangeAxes, C::ChangeAngles,
                              C::GroundModel,   C::RefineSurface, C::CreateMesh};
  // Both sets come by value: erasing works on a copy and the shared groups above stay whole for
  // the next state.
  auto minus = [](std::set<C> all, std::set<C> out) {
    for (C c : out) all.erase(c);
    return all;
  };
  // A union, so a control named in two parts counts once. Meshed, for example, disables StopTest,
  // all edit items, and the file items without SaveSetup.
  auto join = [](std::initializer_list<std::set<C>> parts) {
    std::set<C> all;
    for (const auto& p : parts) all.insert(p.begin(), p.end());
    return all;
  };
  return {
      {UiState::Empty,
       {C::FrameFlow, C::FrameTunnel, C::MenuFile, C::MenuView, C::MenuHelp, C::LoadModel, C::LoadSetup, C::LoadTest,
        C::RunBatch},
       {C::MenuEdit, C::MenuRun, C::SaveModel, C::SaveSetup, C::SaveTest},
       {"Facet Normals", "Red Facet Back", "Random Colors", "Transparency"}},
      {UiState::ModelLoaded,
       join({{C::FrameFlow, C::FrameTunnel, C::MenuFile, C::MenuEdit, C::MenuView, C::MenuHelp, C::SaveModel,
              C::RepairModel},
             minus(editItems, {C::CreateMesh})}),
       join({{C::MenuRun, C::CreateMesh}, minus(fileItems, {C::SaveModel})}),
       {"", "", "", ""}},
      {UiState::AnglesSet,
       {C::FrameFlow, C::FrameTunnel, C::MenuFile, C::MenuEdit, C::MenuView, C::MenuHelp, C::GroundModel,
        C::RefineSurface, C::RepairModel},
       join({{C::MenuRun, C::InvertNormals, C::InvertFacets, C::ChangeAxes, C::ChangeAngles, C::CreateMesh}, fileItems}),
       {"", "", "", ""}},
      {UiState::Grounded,
       {C::FrameFlow, C::FrameTunnel, C::MenuFile, C::MenuEdit, C::MenuView, C::MenuHelp, C::RefineSurface,
        C::RepairModel},
       join({{C::MenuRun}, minus(editItems, {C::RefineSurface}), fileItems}),
       {"", "", "", ""}},
      {UiState::Refined,
       {C::FrameFlow, C::FrameTunnel, C::MenuFile, C::MenuEdit, C::MenuView, C::MenuHelp, C::CreateMesh,
        C::RepairModel},
       join({{C::MenuRun}, minus(editItems, {C::CreateMesh}), fileItems}),
       {"", "", "", ""}},
      // The Edit menu offers only Repair Model (and the colours) on a mesh: a repair
      // goes back to Refined for a new mesh.
      {UiState::Meshed,
       {C::FrameFlow, C::FrameTunnel, C::MenuFile, C::MenuEdit, C::MenuView, C::MenuHelp, C::MenuRun, C::SaveSetup,
        C::Stability, C::Processor, C::StartTest, C::RepairModel},
       join({{C::StopTest}, editItems, minus(fileItems, {C::SaveSetup})}),
       {"Cut-Cell Normals", "Red Facet Back", "Random Colors", "Transparency"}},
      {UiState::Running,
       {C::MenuView, C::MenuRun, C::StopTest},
       {C::FrameFlow, C::FrameTunnel, C::MenuFile, C::MenuEdit, C::MenuHelp, C::Stability, C::Processor, C::StartTest},
       {"", "", "", ""}},
      {UiState::Results,
       {C::FrameFlow, C::MenuFile, C::MenuView, C::MenuHelp, C::MenuRun, C::SaveSetup, C::SaveTest, C::Stability,
        C::Processor, C::StartTest},
       join({{C::FrameTunnel, C::MenuEdit, C::StopTest}, minus(fileItems, {C::SaveSetup, C::SaveTest})}),
       {"Cut-Cell Normals", "Bad Cells Black", "Flow Colors", "Flow Transparency"}},
  };
}

TEST(UiStateTable, EveryStateSwitchesExactlyTheTablesControlsAndCaptions) {
  for (const StateCase& c : stateCases()) {
    const UiStateRow row = uiStateRow(c.state);
    // Walks every value below Control::Count and not just those named in the table. A newly added
    // control is therefore checked at once and must be Keep in each state until the table names
    // it.
    for (int i = 0; i < static_cast<int>(Control::Count); ++i) {
      const Control control = static_cast<Control>(i);
      // The order of the two lookups makes three outcomes out of two sets. In Running, StopTest
      // gives Enable, StartTest gives Disable, and SaveTest, which is in neither, gives Keep.
      const Switch want = c.enabled.count(control)    ? Switch::Enable
                          : c.disabled.count(control) ? Switch::Disable
                                                      : Switch::Keep;
      EXPECT_EQ(row.controls[i], want) << "state " << static_cast<int>(c.state) << ", control " << i;
    }
    EXPECT_EQ(row.normalCaption, c.captions[0]) << "state " << static_cast<int>(c.state);
    EXPECT_EQ(row.backCaption, c.captions[1]) << "state " << static_cast<int>(c.state);
    EXPECT_EQ(row.colorCaption, c.captions[2]) << "state " << static_cast<int>(c.state);
    EXPECT_EQ(row.transparencyCaption, c.captions[3]) << "state " << static_cast<int>(c.state);
  }
}

TEST(UiStateTable, SetUiStateStoresTheStateAndAppliesIt) {
  Session s;
  FakeUi ui;
  SetUiState(s, ui, UiState::Meshed);
  EXPECT_EQ(s.uiState, UiState::Meshed);
  // Compares the whole list, so a second notice from the same call would fail the test as much as
  // a missing one.
  EXPECT_EQ(ui.notices, std::vector<Notice>{Notice::UiState});
}

// ----------------------------------------------------------------------------- settings boxes

// The setting behind a box, as stored.
double storedValue(const Session& s, Setting box) {
  const TunnelSettings& t = s.settings;
  // There is no default label, which lets a compiler that checks enum switches warn when a new box
  // has no case here.
  switch (box) {
    // Widening a float to double is exact, so the caller can compare with == and still be testing
    // the stored float bit for bit.
    case Setting::Mach: return t.machNumber;
    case Setting::Pressure: return t.staticPressure;
    case Setting::Temperature: return t.staticTemperature;
    case Setting::GasConstant: return t.gasConstant;
    case Setting::Gamma: return t.specificHeatRatio;
    case Setting::TimeStep: return t.timeStep;
    case Setting::StopTime: return t.stopTime;
    case Setting::ParticleDiameter: return s.display.particleDiameter;
    case Setting::CadDeflection: return s.modelImport.cadDeflection;
  }
  // Reached only by a value that no case names; it keeps every path returning something.
  return 0;
}

TEST(SettingsBoxes, TypedTextIsParsedRoundedToEvenAndClamped) {
  struct Row {
    Setting box;
    // The time already run, which raises the lower limit of the stop time: with 0.05 s run, a
    // typed 0.02 becomes 0.050, while at 0 the limit is 0.001. The other boxes do not need it and
    // use 0.
    float runTime;
    const char* typed;
    const char* shown;
    double stored;
  };
  // Rounding goes to the box's own decimals and ties to the even digit: 0.125 becomes 0.12 and
  // 2.25 becomes 2.2. The limits act on the outcome, so 0.0004 ends at 0.001. Text without a
  // number ends at the lower limit ("abc" gives 0.100), and blanks inside a number are skipped ("
  // 0. 75 " gives 0.750).
  const Row rows[] = {
      {Setting::Mach, 0, "abc", "0.100", 0.1f},
      {Setting::Mach, 0, "30", "25.000", 25.0f},
      {Setting::Mach, 0, " 0. 75 ", "0.750", 0.75f},
      {Setting::Gamma, 0, "1", "1.010", 1.01f},
      {Setting::TimeStep, 0, "0.125", "0.12", 0.12f},
      {Setting::TimeStep, 0, "0", "0.01", 0.01f},
      {Setting::TimeStep, 0, "2000", "950.00", 950.0f},
      {Setting::Pressure, 0, "1013.25", "1013.2", 1013.2f},  // the tie goes to the even digit
      {Setting::Pressure, 0, "0", "0.1", 0.1f},
      {Setting::Temperature, 0, "5000", "1000.0", 1000.0f},
      {Setting::GasConstant, 0, "-3", "10.0", 10.0f},
      {Setting::StopTime, 0.05f, "0.02", "0.050", 0.05f},
      {Setting::StopTime, 0.05f, "100", "95.000", 95.0f},
      {Setting::StopTime, 0, "0", "0.001", 0.001f},
      {Setting::StopTime, 0, "0.0004", "0.001", 0.001f},
      {Setting::ParticleDiameter, 0, "0", "0.2", 0.2},
      {Setting::ParticleDiameter, 0, "9", "5.0", 5.0},
      {Setting::ParticleDiameter, 0, "2.25", "2.2", 2.2},
  };
  for (const Row& r : rows) {
    // A new session for each row, so no row can pass on a value left by the one before.
    Session s;
    FakeUi ui;
    s.settings.runTime = r.runTime;
    const std::string shown = ValidateSettingsBox(s, ui, r.box, r.typed);
    EXPECT_EQ(shown, r.shown) << "typed '" << r.typed << "' into box " << static_cast<int>(r.box);
    // The text handed back to the box and the text formatted anew from the stored setting must
    // agree, or the box would change its figure at the next refresh.
    EXPECT_EQ(settingsBoxText(s, r.box), r.shown) << "typed '" << r.typed << "'";
    EXPECT_TRUE(ui.messages.empty()) << "the rule never shows a message";
    // The particle diameter is compared as a double and the rest as floats. The difference
    // matters: 0.2 as a double is not equal to 0.2f widened to double.
    EXPECT_EQ(storedValue(s, r.box), r.box == Setting::ParticleDiameter ? r.stored : double(float(r.stored)))
        << "typed '" << r.typed << "'";
  }
  // The stored value is the rounded float, not the typed one.
  Session s;
  FakeUi ui;
  ValidateSettingsBox(s, ui, Setting::Mach, "0.12345");
  EXPECT_EQ(s.settings.machNumber, 0.123f);
  // 5.0 is the default of a new session, so this catches a box that writes into its neighbour's
  // setting.
  EXPECT_EQ(s.settings.timeStep, 5.0f) << "other settings are left alone";
}

// A new diameter changes the spheres' size only: the window keeps the traced points.
TEST(SettingsBoxes, ANewParticleDiameterAsksForTheSpheresOnly) {
  Session s;
  FakeUi ui;
  ValidateSettingsBox(s, ui, Setting::ParticleDiameter, "2.5");
  // The order counts as well as the content: the spheres are announced before the redraw that
  // shows them.
  EXPECT_EQ(ui.notices, (std::vector<Notice>{Notice::ParticleSpheres, Notice::Redraw}));
  // Without this the two notices of the diameter would still be in the list and the check after
  // the Mach box would fail.
  ui.notices.clear();
  ValidateSettingsBox(s, ui, Setting::Mach, "2");
  EXPECT_TRUE(ui.notices.empty()) << "a tunnel box only sets its value";
}

TEST(SettingsBoxes, ShowTunnelSettingsFormatsEveryBox) {
  Session s;
  FakeUi ui;
  // Has more digits than the display shows; the last check expects it cut to four decimals,
  // "0.0123".
  s.settings.runTime = 0.01234f;
  ShowTunnelSettings(s, ui);
  EXPECT_TRUE(ui.noticed(Notice::TunnelBoxes));
  const std::map<Setting, std::string> want{
      {Setting::Mach, "0.200"},      {Setting::Pressure, "1013.3"}, {Setting::Temperature, "288.2"},
      {Setting::GasConstant, "287.0"}, {Setting::Gamma, "1.400"},   {Setting::TimeStep, "5.00"},
      {Setting::StopTime, "0.100"},  {Setting::ParticleDiameter, "1.0"}};
  for (const auto& [box, text] : want) EXPECT_EQ(settingsBoxText(s, box), text) << static_cast<int>(box);
  EXPECT_EQ(runTimeText(s), "0.0123");
}

// A tenth of the stop time between refreshes (the whole of it on the GPU); with
// the stop when settled on, enough refreshes for three of the monitor's windows.
TEST(StopTimeAdvice, TheTimeStepGivesTheRefreshesTheMonitorNeedsOnlyWhenItsStopIsOn) {
  struct Row {
    bool settle;
    Processor processor;
    int window;        // K
    double refreshes;  // before the advised stop time
  };
  // With the settling stop on, the refreshes are three windows whatever the processor: 3 * 20 = 60
  // and 3 * 10 = 30. With it off the window plays no part, and the processor decides between 10
  // and 1.
  const Row rows[] = {
      {false, Processor::MultiCore, 20, 10}, {false, Processor::Gpu, 20, 1},
      {true, Processor::MultiCore, 20, 60},  {true, Processor::Gpu, 20, 60},
      {true, Processor::SingleCore, 10, 30},
  };
  for (const Row& r : rows) {
    Session s;
    FakeUi ui;
    s.modelValues.modelDiameter = 100;
    s.settings.machNumber = 2;
    s.settings.processor = r.processor;
    s.settle.stopWhenSettled = r.settle;
    s.settle.refreshes = r.window;
    AdviseStopTime(s, ui);
    EXPECT_TRUE(ui.noticed(Notice::TunnelBoxes));
    // The stop time is in seconds and the time step in milliseconds, hence the 1000. Only this
    // ratio is checked, not the advised stop time itself.
    const double refreshes = s.settings.stopTime * 1000.0 / s.settings.timeStep;
    // Two percent of slack, 1.2 refreshes in 60, because the time step is rounded to hundredths of
    // a millisecond and the ratio cannot come out whole.
    EXPECT_NEAR(refreshes, r.refreshes, r.refreshes * 0.02) << r.settle << " K=" << r.window;
    // The Time Step box's rounding: hundredths of a millisecond.
    EXPECT_FLOAT_EQ(s.settings.timeStep, float(std::round(s.settings.timeStep * 100.0) / 100.0));
  }
}

// ----------------------------------------------------------------------------- choice menus and GPU rule

TEST(ChoiceMenus, StabilityAndProcessorTakeTheClickedIndex) {
  Session s;
  FakeUi ui;
  // Two different clicks in turn, so that neither the default nor a choice that sticks after the
  // first click could satisfy both checks.
  ChooseStability(s, ui, 3);
  EXPECT_EQ(s.settings.stability, 3);
  ChooseStability(s, ui, 1);
  EXPECT_EQ(s.settings.stability, 1);
  EXPECT_TRUE(ui.noticed(Notice::ProcessorMenu));  // the check marks follow

  ChooseProcessor(s, ui, 1);
  EXPECT_EQ(s.settings.processor, Processor::SingleCore);
  ChooseProcessor(s, ui, 3);  // the GPU item is disabled without a capable device
  EXPECT_EQ(s.settings.processor, Processor::SingleCore);
  // The same click as before is repeated with only this flag changed, which shows that the flag
  // alone decides whether index 3 is taken.
  s.gpuMenuEnabled = true;
  ChooseProcessor(s, ui, 3);
  EXPECT_EQ(s.settings.processor, Processor::Gpu);
}

// Run > Second-Order Accuracy: offered where the processor's library has the
// step, never clickable while a test runs, and always able to go back to first.
// Offers of one scheme choice by the CPU and the GPU library.
SchemeOffers offersOf(const SchemeChoice& c, bool cpu, bool gpu) {
  // Only the slots of the one choice are written; the others keep their defaults, which count as
  // not offered. The Steady Flow part of the test below relies on that.
  SchemeOffers offers;
  offers.cpu[std::size_t(c.id)] = cpu;
  offers.gpu[std::size_t(c.id)] = gpu;
  return offers;
}

TEST(RunMenu, TheSecondOrderIsChosenOnlyWhereItsLibraryOffersIt) {
  const SchemeChoice& order = ChoiceOf(SchemeChoiceId::Order);
  struct Row {
    const char* name;
    std::array<bool, 2> entries;  // the CPU and the GPU library offer the step
    Processor processor;
    UiState state;
    bool tick;     // the item clicked on (true) or off
    int order;     // the order afterwards, from first
    bool enabled;  // the item afterwards
  };
  // Both CPU processors look at the first entry and the GPU at the second, so the rows with a
  // single offer show that the right library is asked. In the last row the order still becomes 2:
  // the choice itself depends on the library's offer, and a running test is held off only by the
  // disabled item.
  const Row rows[] = {
      {"CPU library with the step", {true, false}, Processor::MultiCore, UiState::Meshed, true, 2, true},
      {"CPU library without it", {false, true}, Processor::SingleCore, UiState::Meshed, true, 1, false},
      {"GPU library without it", {true, false}, Processor::Gpu, UiState::Results, true, 1, false},
      {"GPU library with it", {false, true}, Processor::Gpu, UiState::Results, true, 2, true},
      {"cleared", {true, true}, Processor::MultiCore, UiState::Meshed, false, 1, true},
      {"while a test runs", {true, true}, Processor::MultiCore, UiState::Running, true, 2, false},
  };
  for (const Row& r : rows) {
    Session s;
    FakeUi ui;
    s.schemes = offersOf(order, r.entries[0], r.entries[1]);
    s.settings.processor = r.processor;
    s.uiState = r.state;
    ChooseSchemeChoice(s, ui, order, r.tick);
    EXPECT_EQ(s.settings.scheme.order, r.order) << r.name;
    EXPECT_EQ(SchemeItemEnabled(s, order), r.enabled) << r.name;
    EXPECT_TRUE(ui.noticed(Notice::ProcessorMenu)) << r.name;  // a refused tick is taken off the menu
  }
  // A second order chosen before the processor changed to one without it can still be cleared.
  Session s;
  FakeUi ui;
  s.schemes = offersOf(order, true, false);
  s.uiState = UiState::Meshed;
  // Brings the order to 2 while the CPU library offers it, the state that the change of processor
  // below then leaves behind.
  ChooseSchemeChoice(s, ui, order, true);
  // Written straight into the settings and not through ChooseProcessor, so that nothing but the
  // processor changes.
  s.settings.processor = Processor::Gpu;
  // The GPU library does not offer the step here, yet the item stays enabled because the order is
  // still 2. Once it is back at 1 there is nothing left to clear, and the item goes grey two
  // checks later.
  EXPECT_TRUE(SchemeItemEnabled(s, order));
  ChooseSchemeChoice(s, ui, order, false);
  EXPECT_EQ(s.settings.scheme.order, 1);
  EXPECT_FALSE(SchemeItemEnabled(s, order));
  // Steady Flow is its own choice: ticking it leaves the order alone.
  const SchemeChoice& steady = ChoiceOf(SchemeChoiceId::Steady);
  s.settings.processor = Processor::MultiCore;
  // Replaces all offers, so the order is now offered by neither library. Ticking Steady Flow has
  // to work all the same.
  s.schemes = offersOf(steady, true, false);
  EXPECT_FALSE(SchemeItemEnabled(s, order));
  ChooseSchemeChoice(s, ui, steady, true);
  EXPECT_EQ(s.settings.scheme, (Scheme{1, 1}));
}

TEST(GpuRule, OnlyCapability75WithMoreThan2000MiBEnablesTheGpu) {
  struct Row {
    int capability, memory;
    bool enabled;
  };
  // The rows sit on both edges: 75 is enough where 74 is not, however much memory there is, and
  // the memory must exceed 2000, so 2000 itself fails and 2001 passes. The row of zeros is what a
  // failed query yields.
  const Row rows[] = {{75, 2001, true}, {75, 2000, false}, {74, 100000, false}, {89, 24564, true}, {0, 0, false}};
  for (const Row& r : rows) {
    Session s;
    FakeUi ui;
    // The middle figure is the same in every row, so only the capability and the memory can tell
    // the rows apart.
    s.gpu = {r.capability, 40, r.memory};
    ApplyGpuRule(s, ui);
    EXPECT_EQ(s.gpuMenuEnabled, r.enabled) << r.capability << "/" << r.memory;
    // The rule also picks the processor: a capable device is chosen at once, and without one the
    // session falls back to MultiCore.
    EXPECT_EQ(s.settings.processor, r.enabled ? Processor::Gpu : Processor::MultiCore) << r.capability << "/" << r.memory;
    EXPECT_TRUE(ui.noticed(Notice::ProcessorMenu));
  }
}

TEST(GpuQuery, AMissingLibraryOrMissingExportsGiveNoDevice) {
  // The library cannot be loaded at all here. The query must answer with zeros and not throw, and
  // zeros are what the GPU rule turns into a disabled menu item.
  const GpuCapability none = QueryGpuLibrary("/nonexistent/libzpr-gpu.so");
  EXPECT_EQ(none.computeCapability, 0);
  EXPECT_EQ(none.multiprocessors, 0);
  EXPECT_EQ(none.memoryMiB, 0);
  // A real library without the three exports.
  const GpuCapability foreign = QueryGpuLibrary("libm.so.6");
  EXPECT_EQ(foreign.computeCapability, 0);
  EXPECT_EQ(foreign.memoryMiB, 0);
}

// ----------------------------------------------------------------------------- start-up

TEST_F(InTempFolder, StartupWritesTheLogLinesCreatesTheFoldersAndEndsEmpty) {
  Session s;
  FakeUi ui;
  fs::create_directory(folder_ / "STL");  // present folders are kept quietly
  // Set away from the defaults on purpose; the checks at the end expect 2 and 0.2 again, which
  // shows that start-up resets the settings.
  s.settings.stability = 3;
  s.settings.machNumber = 3;
  Startup(s, ui);

  EXPECT_EQ(s.folders.programFolder, fs::current_path());
  EXPECT_EQ(s.folders.autoSave, s.folders.programFolder / "TST" / "AutoSave.tst");
  EXPECT_EQ(s.folders.guide, s.folders.programFolder / "Guide.pdf");
  for (const char* name : {"DAT", "STP", "STL", "TST"}) EXPECT_TRUE(fs::is_directory(folder_ / name)) << name;

  const std::string p = s.folders.programFolder.string();
  // The expected text begins at the end of the start line: the first return closes that line and
  // the second opens the first message. From there on every message is framed by its own pair.
  std::string want = "\r\rViewport Mouse Control :\r";
  want += "\rHold Left Button & Drag  =  Pan\rHold Center Button & Drag  =  Zoom\r";
  want += "\rHold Right Button & Drag  =  X or Y Rotate\rHold Left + Right Button & Drag  =  Z Rotate\r";
  want += "\rDouble Click Any Button  =  Reset View & Toggle Zoom\r";
  // STL is not in this list because the folder was made before start-up, and a folder that exists
  // gets no line. The order is that in which the folders are made.
  for (const char* name : {"DAT", "STP", "TST"}) want += "\rFolder created : " + p + "/" + name + "\r";
  want += "\rCUDA not supported on GPU.\r";  // no device on a machine without one
  // Once for each scheme choice the CPU library lacks.
  EXPECT_EQ(s.schemes.cpu, QuerySchemes(false).cpu);
  for (const std::string& line : SchemeMissingLines(s.schemes, false)) want += "\r" + line + "\r";
  // rfind with position 0 can only match at the very beginning, so this is a prefix test. It is an
  // ASSERT because the cut below makes sense only on such a text.
  ASSERT_EQ(s.logText.rfind("Log started on ", 0), 0u);
  // Cutting at the first return drops the start line with its time stamp, so the rest can be
  // compared exactly.
  EXPECT_EQ(s.logText.substr(s.logText.find(kCR)), want);

  // Defaults, and the reset into the empty state.
  EXPECT_EQ(s.settings.machNumber, 0.2f);
  EXPECT_EQ(s.settings.stability, 2);
  EXPECT_EQ(s.settings.processor, Processor::MultiCore);
  EXPECT_EQ(s.uiState, UiState::Empty);
  EXPECT_FALSE(s.gpuMenuEnabled);
  EXPECT_FALSE(ui.busy);
  EXPECT_TRUE(ui.noticed(Notice::UiState));
  EXPECT_TRUE(ui.noticed(Notice::TunnelBoxes));
}

TEST_F(InTempFolder, ClearRestartsTheLogAfterTheReset) {
  Session s;
  FakeUi ui;
  Startup(s, ui);
  // Leaves the empty state and sets a run time, so that the checks below can see the reset undo
  // both.
  SetUiState(s, ui, UiState::Results);
  s.settings.runTime = 0.5f;
  CmdClear(s, ui);
  EXPECT_EQ(s.uiState, UiState::Empty);
  EXPECT_EQ(s.settings.runTime, 0.0f);
  // The first return is also the last character, so the log is the start line alone. All that
  // start-up and the reset wrote is gone, which needs the restart to come last.
  EXPECT_EQ(s.logText.find(kCR), s.logText.size() - 1) << "one line: " << s.logText;
}

// ----------------------------------------------------------------------------- closing query

TEST_F(InTempFolder, ClosingQueryAsksAfterABeepAndOnlyYesCloses) {
  Session s;
  // Start-up does not run in this test, so the folder that the query returns to is set by hand.
  s.folders.programFolder = folder_;
  FakeUi ui;
  // Used up in order, one for each question: the first query is refused and the second accepted.
  ui.answers = {MsgAnswer::No, MsgAnswer::Yes};
  // Leaves the program folder first; otherwise the check that the query goes back to it would hold
  // without any work done.
  fs::current_path(previous_);
  EXPECT_FALSE(ClosingQuery(s, ui));
  EXPECT_EQ(fs::current_path(), folder_) << "the program folder becomes current again";
  EXPECT_TRUE(ClosingQuery(s, ui));
  ASSERT_EQ(ui.messages.size(), 2u);
  const auto& m = ui.messages[0];
  // The blanks at the end belong to the message and are compared too.
  EXPECT_EQ(m.text, "Do you want to end your Ventaris session?     ");
  EXPECT_EQ(m.title, " Ventaris");
  EXPECT_EQ(m.icon, MsgIcon::Question);
  EXPECT_EQ(m.buttons, MsgButtons::YesNo);
  EXPECT_TRUE(m.beep);
}

// ----------------------------------------------------------------------------- help

TEST(HelpMenu, GpuGuideReportsAMissingFileAndAMissingReader) {
  Session s;
  s.folders.programFolder = fs::current_path();
  s.folders.guide = s.folders.programFolder / "Guide.pdf";
  const std::string path = s.folders.guide.string();
  FakeUi ui;

  // The result stands for what the shell reports: 0 for an opened document, 1 for a missing file,
  // 2 for no reader. No real guide is needed, since the fake only records the path.
  ui.openDocumentResult = 0;
  OpenGpuGuide(s, ui);
  EXPECT_EQ(ui.openedDocuments, std::vector<std::string>{path});
  EXPECT_TRUE(ui.messages.empty());

  ui.openDocumentResult = 1;
  OpenGpuGuide(s, ui);
  ui.openDocumentResult = 2;
  OpenGpuGuide(s, ui);
  // One message for each of the two failures and none for the success before them. It is an ASSERT
  // because the next lines index into the list.
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text, "The guide was installed at the following location: \r\r" + path +
                                     "\r\rIt appears the PDF file has been moved or deleted. \r");
  EXPECT_EQ(ui.messages[1].text, "Please install a PDF reader to access the guide. \r");
  for (const auto& m : ui.messages) {
    EXPECT_EQ(m.title, " Ventaris");
    EXPECT_EQ(m.icon, MsgIcon::Exclamation);
  }
}

TEST(HelpMenu, TutorialAndSupportNameTheConfiguredAddresses) {
  Session s;
  FakeUi ui;
  ShowTutorialVideo(s, ui);
  ShowTechnicalSupport(s, ui);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text, std::string("Please direct your browser to the following web address: \r\r") +
                                     settings::kTutorialAddress + " \r\rYou should find a number of tutorial videos there. \r");
  const std::string& support = ui.messages[1].text;
  EXPECT_NE(support.find(settings::kSupportEmail), std::string::npos);
  const std::string tail = "You should receive an answer to your email within 24 hours. ";
  // Guards the subtraction below: sizes are unsigned, so a text shorter than the tail would wrap
  // around to a huge start position.
  ASSERT_GE(support.size(), tail.size());
  EXPECT_EQ(support.substr(support.size() - tail.size()), tail);
  // The two characters just before the tail must end a sentence, so the closing sentence follows
  // directly after a full stop and one blank.
  EXPECT_EQ(support.substr(support.size() - tail.size() - 2, 2), ". ") << "one sentence before it";
  for (const auto& m : ui.messages) {
    EXPECT_EQ(m.title, " Ventaris  -  Help");
    EXPECT_EQ(m.icon, MsgIcon::Information);
  }
  EXPECT_TRUE(ui.openedDocuments.empty()) << "nothing is opened";
}

// ----------------------------------------------------------------------------- display controls

TEST(DisplayControls, EachPurposeLeavesItsStartingSwitches) {
  struct Row {
    DisplayPurpose purpose;
    bool twoSided, badCells, colorFacets;
  };
  const Row rows[] = {{DisplayPurpose::Clear, true, false, false},
                      {DisplayPurpose::NewModel, true, false, false},
                      {DisplayPurpose::LoadedSetup, false, false, false},
                      {DisplayPurpose::LoadedTest, false, true, true}};
  for (const Row& r : rows) {
    Session s;
    FakeUi ui;
    DisplaySettings& d = s.display;
    // Every switch starts on, so each one found off below was really turned off by the call.
    d.showFine = d.showCoarse = d.cutPlaneShown = d.showParticles = d.showNormals = true;
    d.cutPosition = 17;
    // Starts as the opposite of what the row expects, so the check passes only if the call writes
    // the switch, whichever way it has to go.
    d.colorFacets = !r.colorFacets;
    s.modelValues.opacity = 0.3f;
    s.modelValues.groundPlaneShown = true;
    ResetDisplayControls(s, ui, r.purpose);
    EXPECT_EQ(d.twoSidedLighting, r.twoSided) << "purpose " << static_cast<int>(r.purpose);
    EXPECT_EQ(d.badCellsBlack, r.badCells) << "purpose " << static_cast<int>(r.purpose);
    EXPECT_EQ(d.colorFacets, r.colorFacets) << "purpose " << static_cast<int>(r.purpose);
    EXPECT_FALSE(d.showFine || d.showCoarse || d.cutPlaneShown || d.showParticles || d.showNormals);
    EXPECT_EQ(d.cutPosition, 125);
    EXPECT_EQ(s.modelValues.opacity, 1.0f);
    EXPECT_FALSE(s.modelValues.groundPlaneShown);
    EXPECT_TRUE(ui.noticed(Notice::DisplayControls));
  }
}

// ----------------------------------------------------------------------------- last-resort handler

// A file or STL failure that escapes a command ends in the error report and the
// reset, not in the end of the program.
TEST(RunCommand, StrayEngineExceptionsEndInTheErrorBoxAndTheReset) {
  struct Case {
    std::function<void()> command;
    std::string numberText;
  };
  // The first two cases throw the engine's exceptions directly; the third lets a real read fail in
  // a folder that does not exist, so the number 76 comes from the file code itself.
  const Case cases[] = {
      {[] { throw FileError(err::kDeviceIo); }, "Error #57"},
      {[] { throw StlError(err::kOverflow); }, "Error #6"},
      {[] { InputFile("/nonexistent-folder/nothing.stp"); }, "Error #76"},
  };
  for (const Case& c : cases) {
    Session s;
    FakeUi ui;
    // A state other than Empty and a busy window, so that the last two checks can see the reset at
    // work.
    s.uiState = UiState::Meshed;
    ui.busy = true;
    // That this call returns is part of the test: an exception passing through would end the test
    // as a failure.
    RunCommand(s, ui, c.command);
    ASSERT_EQ(ui.messages.size(), 1u) << c.numberText;
    EXPECT_EQ(ui.messages[0].title, kTitleError);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    // The colon before and the return after pin the number down on both sides; without the return
    // "Error #6" would also match a longer number such as "Error #62".
    EXPECT_NE(ui.messages[0].text.find(": " + c.numberText + kCR), std::string::npos) << ui.messages[0].text;
    EXPECT_EQ(s.uiState, UiState::Empty);
    EXPECT_FALSE(ui.busy);
  }
}

}  // namespace
}  // namespace zpr
