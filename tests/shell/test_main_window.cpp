// The main window as a user meets it: menus and frames switched by the state
// table, captions, check marks, settings boxes, panels, dialogs, resizing and
// the closing query. Runs on the offscreen platform; message boxes are
// answered by timers.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/app.h"
#include "app/dialogs.h"
#include "app/result_panels.h"
#include "shell/batch_dialog.h"
#include "shell/line_edit.h"
#include "shell/main_window.h"
#include "shell/panels.h"
#include "shell/qt_ui.h"

using namespace zpr;
using zpr::shell::MainWindow;

namespace {

// Clicks `button` on the next message box that becomes modal, after `inspect` has seen it.
void clickOnNextBox(QMessageBox::StandardButton button, std::function<void(QMessageBox*)> inspect = {}) {
  // The box is met by polling, because the call that opens it blocks until it is answered. Call
  // this helper first and open the box afterwards. The lambda copies its captures, since this
  // function has returned long before the timer fires.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, button, inspect] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box can stay modal for a while after it was handled. The mark keeps a second timer, armed
    // from within `inspect`, from taking the same box for the next one.
    if (!box || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    // Stopped before `inspect` runs, as that may open another box and spin a nested event loop, in
    // which this timer would fire again and press the wrong button. Deletion is deferred because
    // the timer is still delivering its own signal.
    timer->stop();
    timer->deleteLater();
    if (inspect) inspect(box);
    // The box must offer this standard button: button() returns null for one it does not have.
    box->button(button)->click();
  });
  timer->start();
}

// Object names of what each row of the state table switches.
const std::map<Control, const char*> kControlNames{
    {Control::FrameFlow, "frameFlow"},         {Control::FrameTunnel, "frameTunnel"},
    {Control::MenuFile, "mnuFile"},            {Control::MenuEdit, "mnuEdit"},
    {Control::MenuView, "mnuView"},            {Control::MenuHelp, "mnuHelp"},
    {Control::MenuRun, "mnuRun"},              {Control::LoadModel, "mnuLoad_"},
    {Control::SaveModel, "mnuSave_"},          {Control::LoadSetup, "mnuLoadSetup"},
    {Control::SaveSetup, "mnuSaveSetup"},      {Control::LoadTest, "mnuLoadTest"},
    {Control::SaveTest, "mnuSaveTest"},        {Control::RunBatch, "mnuBatch"},
    {Control::InvertNormals, "mnuNormals"},    {Control::InvertFacets, "mnuFacets"},
    {Control::ChangeAxes, "mnuAxes_"},         {Control::ChangeAngles, "mnuSpin"},
    {Control::GroundModel, "mnuGround"},       {Control::RefineSurface, "mnuMesh"},
    {Control::CreateMesh, "mnuCart"},          {Control::Stability, "mnuStable_"},
    {Control::Processor, "mnuCore_"},          {Control::StartTest, "mnuStart"},
    {Control::StopTest, "mnuStop"},           {Control::RepairModel, "mnuRepair"},
};

}  // namespace

// One session and one window serve all the tests. Qt Test runs the private slots in the order of
// their declaration, so each test starts from what the earlier ones left; most therefore end by
// going back to the Empty state or clearing the session. The startup test has to stay first, as it
// checks an untouched window, and the closing test last, as it closes the window for good.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Working folder and home of the preferences while the tests run; the directory is removed when
  // this member is destroyed.
  QTemporaryDir folder_;
  std::filesystem::path previousFolder_;
  // Declared before the window, which is built on a reference to it, so that the window is
  // destroyed first.
  std::unique_ptr<Session> session_;
  std::unique_ptr<MainWindow> window_;

  // These shortcuts dereference without a check and hold only between initTestCase and
  // cleanupTestCase.
  Session& s() { return *session_; }
  MainWindow& w() { return *window_; }
  Ui& ui() { return w().ui(); }

  // Finds an action by object name. A missing one is named in the output before the caller uses
  // the null pointer.
  QAction* action(const char* name) {
    auto* a = w().findChild<QAction*>(name);
    if (!a) qWarning() << "no action" << name;
    return a;
  }
  // Both the type and the object name must match, so asking for a QLineEdit under the name of a
  // label yields null.
  template <class T = QWidget>
  T* widget(const char* name) {
    auto* x = w().findChild<T*>(name);
    if (!x) qWarning() << "no widget" << name;
    return x;
  }
  // The name is looked up among the actions first and among the widgets next, so one table serves
  // menu items and frames alike. For a widget the answer takes in its parents: a box inside a
  // disabled frame counts as disabled. A control that is absent from the table makes at() throw.
  bool isEnabled(Control c) {
    const char* name = kControlNames.at(c);
    if (auto* a = w().findChild<QAction*>(name)) return a->isEnabled();
    return widget(name)->isEnabled();
  }

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    previousFolder_ = std::filesystem::current_path();
    // From here on, files written under relative paths land in the temporary folder.
    std::filesystem::current_path(folder_.path().toStdString());
    // The program's preferences in the test's folder, not in the developer's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
    // Built only after the settings path is set: a window reads the stored preferences in its
    // constructor, as the restart tests below rely on.
    session_ = std::make_unique<Session>();
    window_ = std::make_unique<MainWindow>(*session_);
    w().resize(1600, 900);
    w().show();
    w().startup();
  }

  void cleanupTestCase() {
    // The window goes before the session it refers to, and the working folder is left before the
    // temporary directory is removed.
    window_.reset();
    session_.reset();
    std::filesystem::current_path(previousFolder_);
  }

  void startupShowsTheWindowAndTheLog() {
    QCOMPARE(w().windowTitle(), QString::fromUtf8("Ventaris ® Zephyrion"));
    auto* log = widget<QPlainTextEdit>("rtfLog");
    QVERIFY(log->isReadOnly());
    // The session's log ends its lines with '\r', while the text widget hands them back as '\n';
    // without the replacement the two would never compare equal.
    QString want = QString::fromStdString(s().logText);
    want.replace('\r', '\n');
    QCOMPARE(log->toPlainText(), want);
    QVERIFY(log->toPlainText().startsWith("Log started on "));
    QVERIFY(log->toPlainText().contains("\n\nViewport Mouse Control :\n"));
    // A CPU library without the second-order step is named once, after the GPU line.
    QString tail = "\n\nCUDA not supported on GPU.\n";
    // The expected ending is built from the offers actually found, so the test holds with a CPU
    // library that has the step and with one that lacks it. Each line adds a blank line, its text
    // and a line end.
    for (const std::string& line : SchemeMissingLines(s().schemes, false)) tail += "\n" + QString::fromStdString(line) + "\n";
    QVERIFY(log->toPlainText().endsWith(tail));
    QCOMPARE(s().uiState, UiState::Empty);
    for (const char* frame : {"frameTunnel", "frameModel", "frameFlow", "frameLight", "frameGrid"})
      QVERIFY2(widget(frame)->isVisible(), frame);
    QCOMPARE(widget<QLineEdit>("txtMach")->text(), QString("0.200"));
    QCOMPARE(widget<QLineEdit>("txtPst")->text(), QString("1013.3"));
    QCOMPARE(widget<QLineEdit>("txtRun")->text(), QString("0.0000"));
    QVERIFY(!widget<QLineEdit>("txtRun")->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);  // the hourglass is gone
  }

  // Every state switches exactly its table row; "left as it was" keeps the
  // previous state's setting, whatever path led there.
  void menusAndFramesFollowTheStateTable() {
    // Running is entered from Meshed and from Results, Refined from Grounded and from ModelLoaded,
    // and Empty from Results and from Meshed. A "Keep" entry thus meets different earlier
    // settings.
    const UiState path[] = {UiState::Empty,  UiState::ModelLoaded, UiState::AnglesSet, UiState::Grounded,
                            UiState::Refined, UiState::Meshed,     UiState::Running,   UiState::Results,
                            UiState::Running, UiState::Results,    UiState::Empty,     UiState::ModelLoaded,
                            UiState::Refined, UiState::Meshed,     UiState::Empty};
    // Read from the live window, so that a "Keep" in the first state has a true starting value
    // whatever the preceding test left.
    std::map<Control, bool> before;
    for (const auto& [c, name] : kControlNames) before[c] = isEnabled(c);
    for (UiState state : path) {
      SetUiState(s(), ui(), state);
      const UiStateRow row = uiStateRow(state);
      for (const auto& [c, name] : kControlNames) {
        // The row is indexed by the numeric value of the control, so its entries must stand in the
        // order of the enumeration.
        const Switch sw = row.controls[static_cast<int>(c)];
        // Keep expects the previous setting; of the other values only Enable expects an enabled
        // control.
        const bool want = sw == Switch::Keep ? before[c] : sw == Switch::Enable;
        QVERIFY2(isEnabled(c) == want, qPrintable(QString("%1 in state %2").arg(name).arg(int(state))));
        // Carries the setting into the next state. If Running disables an item and Results says
        // Keep, the item is expected to be disabled in Results too.
        before[c] = want;
      }
      // Never switched by the state.
      for (const char* frame : {"frameModel", "frameLight", "frameGrid"}) QVERIFY(widget(frame)->isEnabled());
      for (const char* item : {"mnuColor", "mnuColorDefault", "mnuViewFront", "mnuViewPictorial", "mnuLight",
                               "mnuStable_1", "mnuCore_1", "mnuAxes_5", "mnuClear", "mnuExit"})
        QVERIFY2(action(item)->isEnabled(), item);
    }
    // A disabled frame disables its boxes.
    SetUiState(s(), ui(), UiState::Running);
    QVERIFY(!widget("txtStep")->isEnabled());
    SetUiState(s(), ui(), UiState::Empty);
    QVERIFY(widget("txtStep")->isEnabled());
  }

  void captionsChangeInStatesZeroFiveAndSeven() {
    // Reads the live widgets anew at each call, so one lambda serves for all the states.
    auto captions = [this] {
      return QStringList{widget<QCheckBox>("chkNormal")->text(), widget<QCheckBox>("chkBack")->text(),
                         widget<QCheckBox>("chkColor")->text(), widget<QLabel>("lblMain_6")->text()};
    };
    const QStringList empty{"Facet Normals", "Red Facet Back", "Random Colors", "Transparency"};
    const QStringList meshed{"Cut-Cell Normals", "Red Facet Back", "Random Colors", "Transparency"};
    const QStringList results{"Cut-Cell Normals", "Bad Cells Black", "Flow Colors", "Flow Transparency"};
    SetUiState(s(), ui(), UiState::Empty);
    QCOMPARE(captions(), empty);
    // ModelLoaded, and Running further down, must leave the captions alone: the last state that
    // set them still shows through.
    SetUiState(s(), ui(), UiState::ModelLoaded);
    QCOMPARE(captions(), empty);
    SetUiState(s(), ui(), UiState::Meshed);
    QCOMPARE(captions(), meshed);
    SetUiState(s(), ui(), UiState::Running);
    QCOMPARE(captions(), meshed);
    SetUiState(s(), ui(), UiState::Results);
    QCOMPARE(captions(), results);
    SetUiState(s(), ui(), UiState::Empty);
    QCOMPARE(captions(), empty);
  }

  void runMenuItemsCarryOneCheckMarkEach() {
    SetUiState(s(), ui(), UiState::Meshed);
    // Turns the three items of a group into a picture of their marks: "-x-" means that item 2
    // alone is checked. Comparing the whole string also catches a second mark or none.
    auto checked = [this](const char* prefix) {
      QString marks;
      for (int i = 1; i <= 3; ++i) marks += action(qPrintable(QString("%1%2").arg(prefix).arg(i)))->isChecked() ? "x" : "-";
      return marks;
    };
    QCOMPARE(checked("mnuStable_"), QString("-x-"));
    QCOMPARE(checked("mnuCore_"), QString("-x-"));
    action("mnuStable_3")->trigger();
    QCOMPARE(s().settings.stability, 3);
    QCOMPARE(checked("mnuStable_"), QString("--x"));
    action("mnuStable_2")->trigger();  // clicking the checked item keeps it checked
    // Triggering a plain checkable action twice would switch it off again; the mark has to survive
    // this.
    action("mnuStable_2")->trigger();
    QCOMPARE(checked("mnuStable_"), QString("-x-"));
    action("mnuCore_1")->trigger();
    QCOMPARE(s().settings.processor, Processor::SingleCore);
    QCOMPARE(checked("mnuCore_"), QString("x--"));
    QVERIFY(!action("mnuCore_3")->isEnabled());  // no GPU on this machine
    // Puts the mark back on item 2, where the test found it.
    action("mnuCore_2")->trigger();
    SetUiState(s(), ui(), UiState::Empty);
  }

  void aCapableGpuEnablesAndChecksTheGpuChoice() {
    s().gpu = QueryGpuLibrary(ZPR_FAKE_GPU);
    // The numbers are what fake_gpu.cpp returns from cudaComp, cudaProc and cudaMemo. All three
    // differ, so a mix-up of the exports would show.
    QCOMPARE(s().gpu.computeCapability, 75);
    QCOMPARE(s().gpu.multiprocessors, 40);
    QCOMPARE(s().gpu.memoryMiB, 2001);
    // Filling in the GPU data is not enough by itself; the rule has to be applied for the menu to
    // follow.
    ApplyGpuRule(s(), ui());
    QVERIFY(action("mnuCore_3")->isEnabled());
    QVERIFY(action("mnuCore_3")->isChecked());
    QVERIFY(!action("mnuCore_2")->isChecked());
    // Back to the machine as it is.
    s().gpu = {};
    ApplyGpuRule(s(), ui());
    // Sets the processor choice explicitly, so that later tests do not depend on what the rule
    // leaves chosen once the GPU is gone.
    ChooseProcessor(s(), ui(), 2);
    QVERIFY(!action("mnuCore_3")->isEnabled());
  }

  void settingsBoxesApplyTheRuleWhenLeft() {
    // A box name, the text typed into it and the text it must show once it is left.
    struct Row {
      const char* name;
      const char* typed;
      const char* shown;
    };
    // The first five rows try limits and rounding: Mach 30 is cut to 25.000, gamma 1 raised to
    // 1.010, and step 0.125, exactly halfway between two displayable values, shows as 0.12. The
    // last five type ordinary values, so that no limit value stays behind for later tests.
    const Row rows[] = {{"txtMach", "30", "25.000"}, {"txtGam", "1", "1.010"},   {"txtStep", "0.125", "0.12"},
                        {"txtStop", "100", "95.000"}, {"txtDia", "9", "5.0"},    {"txtMach", "0.2", "0.200"},
                        {"txtGam", "1.4", "1.400"},   {"txtStep", "5", "5.00"},  {"txtStop", "0.1", "0.100"},
                        {"txtDia", "1", "1.0"}};
    for (const Row& r : rows) {
      auto* box = widget<shell::LeaveLineEdit>(r.name);
      box->setText(r.typed);
      // setText() does not move the focus, so the signal of leaving the box is emitted by hand;
      // the rule is applied on that signal, not on each change of the text.
      emit box->left();
      QCOMPARE(box->text(), QString(r.shown));
    }
    // The value must reach the session, not just the text of the box.
    QCOMPARE(s().settings.machNumber, 0.2f);
    QCOMPARE(s().display.particleDiameter, 1.0);
  }

  void panelsAreHiddenUntilResultsAreShown() {
    auto* legend = widget("picScale");
    auto* stats = widget("picStats");
    QVERIFY(!legend->isVisible());
    QVERIFY(!stats->isVisible());
    QCOMPARE(legend->parentWidget()->objectName(), QString("picGL"));
    QCOMPARE(widget<QLabel>("lblStats_1")->text(), QString("   -X  Drag :"));
    QCOMPARE(widget<QLabel>("lblStats_14")->text(), QString::fromUtf8("Area (m²)"));
    QCOMPARE(widget<QLabel>("lblScale_10")->text(), QString("10.000"));  // the empty legend after the reset

    // Changing the panel data in the session moves nothing on the screen; the notices below make
    // the window copy it into the labels and show or hide the panels.
    s().panels.scaleLabels[0] = "1.234";
    s().panels.tagger = "P/Ps";
    s().panels.legendVisible = true;
    s().panels.stats[2] = "2.500e2";
    s().panels.statsVisible = true;
    ui().notify(Notice::Legend);
    ui().notify(Notice::Stats);
    QVERIFY(legend->isVisible());
    QVERIFY(stats->isVisible());
    QCOMPARE(widget<QLabel>("lblScale_0")->text(), QString("1.234"));
    QCOMPARE(widget<QLabel>("lblTagger")->text(), QString("P/Ps"));
    QCOMPARE(widget<QLabel>("lblStats_2")->text(), QString("2.500e2"));
    // The coefficients below the forces, inside the panel; "-" where there is none.
    s().panels.coefficients[0] = "9.120e-1";
    // A coefficient was set after the last notice, so the panel has to be told again.
    ui().notify(Notice::Stats);
    QCOMPARE(widget<QLabel>("lblCoef_Head")->text(), QString("Coefficient"));
    QCOMPARE(widget<QLabel>("lblCoefCaption_0")->text(), QString("   CD :"));
    QCOMPARE(widget<QLabel>("lblCoef_0")->text(), QString("9.120e-1"));
    QCOMPARE(widget<QLabel>("lblCoef_5")->text(), QString("-"));
    // rect() is in the panel's own coordinates, as is the geometry of a label placed directly in
    // it, so the two can be compared without mapping.
    QVERIFY(stats->rect().contains(widget("lblCoef_5")->geometry()));

    CmdClear(s(), ui());  // the reset hides them again and restarts the log
    QVERIFY(!legend->isVisible());
    QVERIFY(!stats->isVisible());
    QCOMPARE(widget<QLabel>("lblTagger")->text(), QString("Mach"));
    QVERIFY(widget<QPlainTextEdit>("rtfLog")->toPlainText().startsWith("Log started on "));
    // A single line end means that the restarted log holds its opening line and nothing more.
    QCOMPARE(widget<QPlainTextEdit>("rtfLog")->toPlainText().count('\n'), 1);
  }

  // Preferences of the program: off at the first start, kept by the next.
  void preferencesAreCheckItemsKeptBetweenStarts_data() {
    // Qt Test pairs this function with the test of the same name and runs that test once for each
    // row. The column names must match those given to QFETCH.
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("inSession");  // the session holds it too (Stop When Settled)
    QTest::newRow("Stop When Settled") << "mnuSettle" << true;
    QTest::newRow("Full Picture While Moving") << "mnuFullPicture" << false;
  }

  void preferencesAreCheckItemsKeptBetweenStarts() {
    QFETCH(QString, item);
    QFETCH(bool, inSession);
    // Holds at once for a preference that the session does not carry, so the same checks run for
    // both rows.
    const auto held = [&](const Session& session) { return !inSession || session.settle.stopWhenSettled; };
    QAction* check = action(qPrintable(item));
    QVERIFY(check->isCheckable());
    QVERIFY(!check->isChecked());
    // Written out rather than as !held(...), which would be false, and fail the test, for a
    // preference that the session does not carry.
    QVERIFY(!inSession || !s().settle.stopWhenSettled);
    check->trigger();
    QVERIFY(held(s()));
    {
      // A second session with its own window stands for the next start of the program; building
      // the window is enough to load the preferences. The block ends that start before the item is
      // switched again.
      Session next;
      MainWindow restarted(next);
      QVERIFY(restarted.findChild<QAction*>(item)->isChecked());
      QVERIFY(held(next));
    }
    // Switches the preference off again, which leaves the default for later tests and lets the
    // second restart prove that "off" is stored too.
    check->trigger();
    QVERIFY(!inSession || !s().settle.stopWhenSettled);
    Session next;
    MainWindow restarted(next);
    QVERIFY(!restarted.findChild<QAction*>(item)->isChecked());
  }

  // Checkpoints every 10 minutes at the first start; a choice is kept by the next.
  void checkpointsAreAChoiceOfTheRunMenuKeptBetweenStarts() {
    QVERIFY(action("mnuCheckpoint_10")->isChecked());
    // The menu counts in minutes and the session in seconds: 10 gives 600, and 30 below gives
    // 1800.
    QCOMPARE(s().checkpoints.every, 600.0);
    action("mnuCheckpoint_0")->trigger();
    QCOMPARE(s().checkpoints.every, 0.0);
    QVERIFY(!action("mnuCheckpoint_10")->isChecked());
    {
      Session next;
      MainWindow restarted(next);
      QVERIFY(restarted.findChild<QAction*>("mnuCheckpoint_0")->isChecked());
      QCOMPARE(next.checkpoints.every, 0.0);
    }
    // This choice stays stored after the test, so windows built later start with 30 minutes
    // instead of the default 10.
    action("mnuCheckpoint_30")->trigger();
    Session next;
    MainWindow restarted(next);
    QVERIFY(restarted.findChild<QAction*>("mnuCheckpoint_30")->isChecked());
    QCOMPARE(next.checkpoints.every, 1800.0);
  }

  // The tolerance of Stop When Settled: 1e-3 at the first start, a choice kept by the next.
  void settleToleranceIsAChoiceOfTheRunMenuKeptBetweenStarts() {
    QCOMPARE(action("mnuTolerance")->menu()->actions().size(), 4);
    QVERIFY(action("mnuTolerance_1e-3")->isChecked());
    QCOMPARE(s().settle.tolerance, 1e-3);
    action("mnuTolerance_3e-3")->trigger();
    QCOMPARE(s().settle.tolerance, 3e-3);
    QVERIFY(!action("mnuTolerance_1e-3")->isChecked());
    {
      Session next;
      MainWindow restarted(next);
      QVERIFY(restarted.findChild<QAction*>("mnuTolerance_3e-3")->isChecked());
      QCOMPARE(next.settle.tolerance, 3e-3);
    }
    // Back to the default, in the session and in the stored preferences.
    action("mnuTolerance_1e-3")->trigger();
    QCOMPARE(s().settle.tolerance, 1e-3);
  }

  // A test that settled in the mean shows the window's means, each with its
  // swing, in a wider panel; any other test the last refresh's values.
  void forcePanelShowsTheMeansWithTheirSwingsOfATestSettledInTheMean() {
    Session& ss = s();
    ss.history.clear();
    // Even points have a drag of 990 N and a lift of 48 N, odd ones 1010 N and 52 N. With ten of
    // each the means are exactly 1000 and 50, and the swings 10 and 2. Drag is stored as a
    // negative x force and shown as positive.
    for (int i = 0; i < 20; ++i)  // drag 1000 +- 10 N, lift 50 +- 2 N
      ss.history.push_back({0.001 * i, {-1000.0 - (i % 2 ? 10 : -10), 0, 50.0 + (i % 2 ? 2 : -2)}, {0, 0, 0}, 0, {}});
    // Equal to the last point of the history (i = 19, odd), as after a real refresh. It differs
    // from the mean, so the panel's text tells which of the two it shows.
    ss.results.forces = {-1010, 0, 52};
    ss.results.frontArea = 1;
    ss.run.settledBy = SettledBy::Mean;
    WriteForcePanel(ss);
    ss.panels.statsVisible = true;
    ui().notify(Notice::Stats);
    // Lets pending events run before widths are read.
    QCoreApplication::processEvents();
    QCOMPARE(widget<QLabel>("lblStats_0")->text(), QString("Mean Force (N)"));
    QCOMPARE(widget<QLabel>("lblStats_2")->text(), QString::fromUtf8("1.000e3 \u00b11.000e1"));
    QCOMPARE(widget<QLabel>("lblStats_6")->text(), QString::fromUtf8("5.000e1 \u00b12.000e0"));
    QCOMPARE(widget<QLabel>("lblCoef_0")->text(), QString("-"));  // no body: no length for the moments
    QCOMPARE(widget("picStats")->width(), shell::StatsPanel::kMeansWidth);
    // A label holds its text on one line inside the panel.
    QVERIFY(widget<QLabel>("lblStats_2")->sizeHint().width() <= shell::StatsPanel::kMeansWidth);

    // The history stays the same and only the reason for settling changes, so the panel must go
    // back to the last refresh: 1010 N reads 1.010e3.
    ss.run.settledBy = SettledBy::Steady;
    WriteForcePanel(ss);
    ui().notify(Notice::Stats);
    QCOMPARE(widget<QLabel>("lblStats_0")->text(), QString("Force (N)"));
    QCOMPARE(widget<QLabel>("lblStats_2")->text(), QString("1.010e3"));
    QCOMPARE(widget("picStats")->width(), shell::StatsPanel::kWidth);
    // Empties the made-up history and hides the panel before the next test.
    CmdClear(ss, ui());
  }

  // A setting of the test: checked as the session's order, clickable where the
  // library offers the step and never while a test runs.
  void secondOrderAccuracyIsACheckItemThatFollowsTheSession() {
    QAction* item = action("mnuOrder");
    QCOMPARE(item->text(), QString("Second-Order Accuracy"));
    QVERIFY(item->isCheckable());
    // Kept so that the library's real offers can be put back at the end.
    const SchemeOffers found = s().schemes;
    // Pretends that the step is offered throughout on the CPU, which makes the test independent of
    // the library that was loaded.
    s().schemes.cpu.fill(true);
    SetUiState(s(), ui(), UiState::Meshed);
    QVERIFY(item->isEnabled());
    QVERIFY(!item->isChecked());
    item->trigger();
    QCOMPARE(s().settings.scheme.order, 2);
    QVERIFY(item->isChecked());
    SetUiState(s(), ui(), UiState::Running);
    QVERIFY(!item->isEnabled());
    SetUiState(s(), ui(), UiState::Meshed);
    // The second trigger takes the order from 2 back to 1, which also restores the setting for
    // later tests.
    item->trigger();
    QCOMPARE(s().settings.scheme.order, 1);
    // Without the step the item is off and a click takes nothing.
    s().schemes = {};
    // No state change takes place here, so this notice alone has to make the window look at the
    // offers again.
    ui().notify(Notice::ProcessorMenu);
    QVERIFY(!item->isEnabled());
    s().schemes = found;
    SetUiState(s(), ui(), UiState::Empty);
  }

  void resizingKeepsTheStripAtTheBottomAndThePanelsAtTheEdges() {
    for (QSize size : {QSize(1500, 800), QSize(1800, 1000)}) {
      w().resize(size);
      QCoreApplication::processEvents();
      // Positions are measured against the central widget, whose height leaves out the menu bar,
      // and not against the window size set above.
      const QWidget* client = w().centralWidget();
      const int W = client->width(), H = client->height();
      // The strip keeps its height of 200 and the view takes the rest. In a client area 1500 wide
      // and 770 high the strip starts at y = 570, just where the view ends.
      QCOMPARE(widget("picDialog")->geometry(), QRect(0, H - 200, W, 200));
      QCOMPARE(widget("picGL")->geometry(), QRect(0, 0, W, H - 200));
      QCOMPARE(widget("picStats")->geometry(), QRect(W - 80, 0, 80, H - 200));
      QCOMPARE(widget("picScale")->geometry(), QRect(0, 0, 80, H - 200));
      // The log alone takes up extra width: 280 for W = 1500 and 580 for W = 1800, always ending
      // 20 short of the right edge. The frame checked next keeps its place and size.
      QCOMPARE(widget("rtfLog")->geometry(), QRect(1200, 22, W - 1200 - 20, 162));
      QCOMPARE(widget("frameTunnel")->geometry(), QRect(16, 16, 200, 168));
    }
  }

  void dimensionsDialogKeepsProportionsAndRewritesTheBoxes() {
    DimensionsDialogState d;
    d.openingExtents = {2000, 1000, 500};
    d.boxText = {"2000.00000", "1000.00000", "500.00000"};
    // Findings are collected inside the dialog and compared after it has closed. A failed QCOMPARE
    // returns from the function it stands in, here the lambda, and would leave the dialog open
    // with the test waiting.
    QStringList seen;
    // Scheduled before the dialog runs, because runDimensionsDialog() returns only when the dialog
    // is closed. The captured locals therefore outlive the lambda's work.
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      seen << dialog->objectName() << dialog->windowTitle();
      auto* unit = dialog->findChild<QComboBox*>("cmbUnit");
      seen << unit->currentText();
      unit->setCurrentIndex(0);
      auto* x = dialog->findChild<shell::LeaveLineEdit*>("txtDimX");
      x->setText("4");
      // Leaving the box applies the entry: 4 for an extent of 2000 gives the ratio 0.002, by which
      // 1000 becomes 2 and 500 becomes 1.
      emit x->left();
      for (const char* name : {"txtDimX", "txtDimY", "txtDimZ"}) seen << dialog->findChild<QLineEdit*>(name)->text();
      dialog->findChild<QPushButton*>("cmdOK")->click();
    });
    ui().runDimensionsDialog(d);
    QCOMPARE(seen, (QStringList{"frmScale", "Dimensions & Units", "meter", "4.00000", "2.00000", "1.00000"}));
    QCOMPARE(d.unitIndex, 0);
    QCOMPARE(d.ratio, 0.002);

    // A flat model closes the dialog at once: nothing modal appears.
    d.closesAtOnce = true;
    bool appeared = false;
    // Should a dialog appear after all, it is noted and closed, so that the test fails instead of
    // hanging.
    QTimer::singleShot(50, [&] {
      if (auto* m = QApplication::activeModalWidget()) {
        appeared = true;
        m->close();
      }
    });
    ui().runDimensionsDialog(d);
    // Longer than the 50 ms of the timer, which must have fired before the flag is read and before
    // the local it refers to goes away.
    QTest::qWait(80);
    QVERIFY(!appeared);
  }

  void attitudeDialogForwardsSlidersAndReset() {
    attitudeOpen(s());
    QStringList seen;
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      seen << dialog->objectName() << dialog->windowTitle();
      auto* pitch = dialog->findChild<QSlider*>("sldAngle_1");
      seen << QString("%1..%2").arg(pitch->minimum()).arg(pitch->maximum());
      // Moving the slider must reach the label and the session at once, without waiting for the
      // dialog to close.
      pitch->setValue(20);
      seen << dialog->findChild<QLabel*>("lblAngle_1")->text() << QString::number(s().modelValues.attitudeAngles[1]);
      dialog->findChild<QPushButton*>("cmdReset")->click();
      seen << QString::number(pitch->value()) << dialog->findChild<QLabel*>("lblAngle_1")->text()
           << QString::number(s().modelValues.attitudeAngles[1]);
      // Set after the reset and followed by Close, to show that closing keeps the angle. Index 2
      // is the last of the three in the log line checked below.
      dialog->findChild<QSlider*>("sldAngle_2")->setValue(-50);
      dialog->findChild<QPushButton*>("cmdClose")->click();
    });
    ui().runAttitudeDialog();
    attitudeClose(s(), ui());
    QCOMPARE(seen, (QStringList{"frmAngle", "Attitude Angles", "-50..50", "20", "20", "0", "0", "0"}));
    QCOMPARE(s().modelValues.attitudeAngles[2], -50);
    QVERIFY(widget<QPlainTextEdit>("rtfLog")->toPlainText().endsWith("Roll, Pitch, Yaw Angles (deg) : 0, 0, -50\n"));
    // Clears the turned attitude, which would otherwise carry over into later tests.
    CmdClear(s(), ui());
  }

  void clockWindowShowsCpuAndRunTimes() {
    ui().clockOpen();
    auto* clock = widget("frmTime");
    QVERIFY(clock->isVisible());
    QCOMPARE(clock->windowTitle(), QString(" Ventaris Clock "));
    QCOMPARE(clock->findChild<QLabel*>("lblCPU")->text(), QString("0-00:00:00"));
    QCOMPARE(clock->findChild<QLabel*>("lblRUN")->text(), QString("0.000000"));
    ui().clockUpdate("0-00:01:05", "0.012500");
    QCOMPARE(clock->findChild<QLabel*>("lblCPU")->text(), QString("0-00:01:05"));
    ui().clockClose();
    QVERIFY(!clock->isVisible());
    // The clock last showed 0.012500, so the zero below proves that opening it resets the labels.
    ui().clockOpen();  // a new run starts from zero
    QCOMPARE(clock->findChild<QLabel*>("lblRUN")->text(), QString("0.000000"));
    ui().clockClose();
  }

  void messageBoxesCarryIconTitleButtonsAndLines() {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    // Starts as true, so the check below fails if the box was never inspected.
    bool hourglassOverBox = true;
    clickOnNextBox(QMessageBox::Cancel, [&](QMessageBox* box) {
      icon = box->icon();
      title = box->windowTitle();
      text = box->text();
      hourglassOverBox = QApplication::overrideCursor() != nullptr;
    });
    // The wait cursor must be away while the box is open and back once it is answered, until
    // setBusy(false) ends it.
    ui().setBusy(true);
    const MsgAnswer answer = ui().message(MsgIcon::Critical, MsgButtons::OkCancel, kTitleError, "one\rtwo");
    QVERIFY(!hourglassOverBox);
    QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    ui().setBusy(false);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(answer, MsgAnswer::Cancel);
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(title, QString(" Ventaris  -  Error"));
    QCOMPARE(text, QString("one\ntwo"));

    // The input alternates description and pattern, separated by '|'. A pattern is appended in
    // brackets unless the description already has it, and the pairs are joined by ";;".
    QCOMPARE(shell::qtFileFilter("Text (*.stl)|*.stl"), QString("Text (*.stl)"));
    QCOMPARE(shell::qtFileFilter("Setup (*.stp)|*.stp|All|*.*"), QString("Setup (*.stp);;All (*.*)"));
    QCOMPARE(ui().openDocument(folder_.filePath("Guide.pdf").toStdString()), 1);
  }

  void runBatchOpensTheDialogOnTheSetupFolderWithTheProcessorPreselected() {
    SetUiState(s(), ui(), UiState::Empty);
    ChooseProcessor(s(), ui(), 1);
    QString title, processor;
    QStringList files;
    // A timer of its own, since clickOnNextBox() sees only message boxes. It polls until the batch
    // dialog is up, takes its readings and closes it.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
      auto* dialog = qobject_cast<shell::BatchDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer->stop();
      timer->deleteLater();
      title = dialog->windowTitle();
      processor = dialog->processorBox()->currentText();
      for (int i = 0; i < dialog->fileList()->count(); ++i) files << dialog->fileList()->item(i)->text();
      dialog->findChild<QPushButton*>("cmdClose")->click();
    });
    timer->start();
    std::filesystem::create_directories(s().folders.stp);
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // dialog lists the folder.
    std::ofstream(s().folders.stp / "listed.stp") << "x";
    // Returns only after the timer has closed the dialog, so the readings are complete when they
    // are compared.
    action("mnuBatch")->trigger();
    QCOMPARE(title, QString(" Batch Run - Select Setup Folder & Files"));
    QCOMPARE(processor, QString("64-bit CPU - Multi Core"));
    QCOMPARE(s().settings.processor, Processor::MultiCore);  // the preselection stays after Close
    // The whole list is compared, so no earlier test may leave another setup file in this folder.
    QCOMPARE(files, QStringList{"listed.stp"});
    QCOMPARE(s().uiState, UiState::Empty);
  }

  void answeringNoToTheClosingQueryKeepsTheWindow() {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    clickOnNextBox(QMessageBox::No, [&](QMessageBox* box) {
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
    });
    // The query's answer was armed above; trigger() comes back once No has been clicked.
    action("mnuExit")->trigger();
    QVERIFY(w().isVisible());
    QCOMPARE(text, QString("Do you want to end your Ventaris session?     "));
    QCOMPARE(title, QString(" Ventaris"));
    QCOMPARE(icon, QMessageBox::Question);
  }

  // Yes while a command is still at work: the window closes only once it has returned.
  void closingDuringACommandWaitsForItsEnd() {
    bool visibleAfterYes = false;
    // The inspection runs while the box of the command is still open, which is what puts the
    // closing in the middle of a command.
    clickOnNextBox(QMessageBox::Ok, [&](QMessageBox*) {
      // Armed for the closing query that close() opens on the next line. The box of the command is
      // already marked as answered, so this timer passes it over.
      clickOnNextBox(QMessageBox::Yes);
      w().close();
      // Yes has been given by now, but the command has not returned, so the window must still be
      // there. Only then does the outer helper click Ok and let the command end.
      visibleAfterYes = w().isVisible();
    });
    action("mnuHow")->trigger();
    QVERIFY(visibleAfterYes);
    QVERIFY(!w().isVisible());
  }
};

// Supplies main() with the QApplication that widgets need. The include below brings in the moc
// output, which a Q_OBJECT class declared in a source file requires.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
