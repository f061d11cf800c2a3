// The desktop program's part of the window: the standard shortcuts against the
// state table, the program folder chosen from a fake home's standard paths, and
// an STL file from the command line loaded after start-up. Offscreen platform.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <functional>

#include "app/app.h"
#include "run/run.h"
#include "shell/launch.h"
#include "shell/main_window.h"
#include "shell/qt_ui.h"
#include "shell/shortcuts.h"

using namespace zpr;
using zpr::shell::MainWindow;
namespace fs = std::filesystem;

namespace {

// Runs `act` and closes the first modal window it opens; returns that window's
// title, or "" when nothing modal appeared.
QString modalTitleOf(const std::function<void()>& act) {
  QString title;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      title = modal->windowTitle();
      timer.stop();
      modal->close();
    }
  });
  timer.start();
  act();
  QTest::qWait(60);
  timer.stop();
  return title;
}

// Closes the next Dimensions & Units dialog with OK when it appears.
void acceptDimensionsDialog() {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* ok = d ? d->findChild<QPushButton*>("cmdOK") : nullptr;
    if (!ok) return;
    timer->stop();
    timer->deleteLater();
    ok->click();
  });
  timer->start();
}

// What a person can choose: the item and every menu on the way to it enabled.
bool isChoosable(const QAction* item) {
  if (!item || !item->isEnabled()) return false;
  for (QObject* owner : item->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(owner);
    if (menu && !isChoosable(menu->menuAction())) return false;
  }
  return true;
}

const fs::path kSamples = fs::path(ZPR_BIN_DIR).parent_path() / "share" / "zephyrion" / "samples";

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  fs::path previousFolder_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<MainWindow> window_;
  shell::Launch launch_;

  Session& s() { return *session_; }
  MainWindow& w() { return *window_; }
  QAction* item(const char* name) { return w().findChild<QAction*>(name); }

  void setState(UiState state) { SetUiState(s(), w().ui(), state); }
  // Types keys into the main window, made active again after any dialog.
  void type(QKeySequence keys) {
    w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w()));
    QTest::keySequence(&w(), keys);
  }
  QString titleAfterKeys(QKeySequence keys) {
    return modalTitleOf([&] { type(keys); });
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    previousFolder_ = fs::current_path();
    // A fake home without XDG overrides: the documents folder is HOME/Documents.
    qputenv("HOME", home_.path().toUtf8());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"}) qunsetenv(v);
    fs::create_directories(home_.path().toStdString() + "/work");
    fs::current_path(home_.path().toStdString() + "/work");
  }

  void cleanupTestCase() {
    window_.reset();
    session_.reset();
    fs::current_path(previousFolder_);
  }

  // The built program without any display: --help and --version answer, a plain
  // start says in one line what it lacks; none reaches the toolkit's abort.
  void theProgramAnswersWithoutADisplay() {
    struct Row {
      QStringList args;
      QString stdoutFile;  // empty: read back
      int status;
      QString outStart, errPart;
    };
    const Row rows[] = {
        {{"--version"}, {}, 0, "zpr (Zephyrion) ", {}},
        {{"-style", "fusion", "--help"}, {}, 0, "usage: zpr ", {}},
        {{}, {}, 1, {}, "needs a desktop session"},
        {{"model.stl"}, {}, 1, {}, "needs a desktop session"},
        {{"--version"}, "/dev/full", 1, {}, "cannot write the standard output"},
        {{"--help"}, "/dev/full", 1, {}, "cannot write the standard output"},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
    for (const Row& r : rows) {
      const QByteArray at = (r.args.join(' ') + " >" + r.stdoutFile).toUtf8();
      QProcess zpr;
      zpr.setProcessEnvironment(env);
      if (!r.stdoutFile.isEmpty()) zpr.setStandardOutputFile(r.stdoutFile);
      zpr.start(QString::fromStdString((fs::path(ZPR_BIN_DIR) / "zpr").string()), r.args);
      QVERIFY2(zpr.waitForFinished(30000), at);
      QVERIFY2(zpr.exitStatus() == QProcess::NormalExit, at);  // no abort
      QVERIFY2(zpr.exitCode() == r.status, at);
      const QString out = QString::fromUtf8(zpr.readAllStandardOutput());
      const QString err = QString::fromUtf8(zpr.readAllStandardError());
      if (r.errPart.isEmpty()) {
        QVERIFY2(out.startsWith(r.outStart), at + ": " + out.toUtf8());
        QVERIFY2(err.isEmpty(), at + ": " + err.toUtf8());
      } else {
        QVERIFY2(out.isEmpty(), at + ": " + out.toUtf8());
        QVERIFY2(err.contains(r.errPart) && err.count('\n') == 1, at + ": " + err.toUtf8());
      }
    }
  }

  void aTerminalStartKeepsTheWorkingFolder() {
    const fs::path work = fs::current_path();
    std::vector<std::string> args{"zpr"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    shell::Launch launch;
    QVERIFY(!shell::PrepareLaunch(static_cast<int>(argv.size()), argv.data(), launch));
    QCOMPARE(launch.folder.folder, work);
    QCOMPARE(fs::current_path(), work);
    QVERIFY(!fs::exists(home_.path().toStdString() + "/Documents"));

    std::string bad = "--bogus";
    argv = {args[0].data(), bad.data()};
    QCOMPARE(shell::PrepareLaunch(2, argv.data(), launch), std::optional<int>(2));
  }

  // From the menu entry: HOME/Documents/Zephyrion, made with the samples and the
  // guide of the build tree, becomes the working folder; the model path given
  // relative to the folder the program started in still names that file.
  void aDesktopStartWorksInItsOwnFolder() {
    const fs::path work = fs::current_path();
    fs::copy_file(kSamples / "airship_ascii.stl", work / "airship.stl");
    std::vector<std::string> args{"zpr", "--desktop", "airship.stl"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    QVERIFY(!shell::PrepareLaunch(static_cast<int>(argv.size()), argv.data(), launch_));
    const fs::path own = fs::path(home_.path().toStdString()) / "Documents" / "Zephyrion";
    QCOMPARE(launch_.folder.folder, own);
    QCOMPARE(fs::current_path(), own);
    QCOMPARE(launch_.options.modelFile, work / "airship.stl");
    for (const char* f : {"DAT", "STP", "TST", "STL/sphere.stl", "STL/wing.stl", "Guide.pdf"})
      QVERIFY2(fs::exists(own / f), f);
  }

  // The window then starts in that folder, reports it and loads the model.
  void theCommandLineModelIsLoadedAfterStartUp() {
    session_ = std::make_unique<Session>();
    window_ = std::make_unique<MainWindow>(*session_);
    w().setStartupFollowUp([this] { shell::FinishLaunch(s(), w().ui(), launch_); });
    w().resize(1600, 900);
    acceptDimensionsDialog();  // start-up runs as soon as the window is shown
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    w().startup();
    QTRY_COMPARE(s().uiState, UiState::ModelLoaded);
    QCOMPARE(s().folders.programFolder, launch_.folder.folder);
    QCOMPARE(s().uiState, UiState::ModelLoaded);
    QVERIFY(s().model.facetCount() > 0);
    const std::string& log = s().logText;
    QVERIFY(log.find("Program Folder : " + launch_.folder.folder.string()) != std::string::npos);
    QVERIFY(log.find("Solver Libraries :\rlibzpr-cpu.so : ") != std::string::npos);
    QVERIFY(log.find("Reading Ascii format : \r" + launch_.options.modelFile.string()) != std::string::npos);

    // A binary body, after Clear.
    CmdClear(s(), w().ui());
    shell::Launch binary = launch_;
    binary.options.modelFile = kSamples / "sphere.stl";
    acceptDimensionsDialog();
    shell::FinishLaunch(s(), w().ui(), binary);
    QCOMPARE(s().uiState, UiState::ModelLoaded);
    QVERIFY(s().logText.find("Reading binary format : \r" + binary.options.modelFile.string()) != std::string::npos);
  }

  void shortcutsAreShownOnTheirMenuItems() {
    const QList<shell::StandardShortcut> keys = shell::standardShortcuts();
    QCOMPARE(keys.size(), 7);
    for (const shell::StandardShortcut& k : keys) {
      QAction* a = item(k.item);
      QVERIFY2(a, k.item);
      QCOMPARE(a->shortcuts(), k.keys);
    }
    QCOMPARE(item("mnuLoad_STLany")->shortcut().toString(), QString("Ctrl+O"));
    QCOMPARE(item("mnuStop")->shortcuts(), (QList<QKeySequence>{QKeySequence("Esc"), QKeySequence("Shift+F5")}));
  }

  // Which items can be chosen follows the state table, whole menus included;
  // the keys below must follow the same.
  void anItemCanBeChosenOnlyWhenItAndItsMenusAreEnabled() {
    struct Row {
      UiState state;
      bool load, saveSetup, saveTest, start, stop, exit, guide;
    };
    const Row rows[] = {
        {UiState::Empty, true, false, false, false, false, true, true},
        {UiState::ModelLoaded, false, false, false, false, false, true, true},
        {UiState::Meshed, false, true, false, true, false, true, true},
        // File and Help are disabled while a test runs: "Save Setup" keeps its own
        // enabled state from state 5, yet its key must not act.
        {UiState::Running, false, false, false, false, true, false, false},
        {UiState::Results, false, true, true, true, false, true, true},
    };
    for (const Row& r : rows) {
      setState(r.state);
      const QByteArray at = QByteArray("state ") + QByteArray::number(static_cast<int>(r.state));
      QVERIFY2(isChoosable(item("mnuLoad_STLany")) == r.load, at);
      QVERIFY2(isChoosable(item("mnuSaveSetup")) == r.saveSetup, at);
      QVERIFY2(isChoosable(item("mnuSaveTest")) == r.saveTest, at);
      QVERIFY2(isChoosable(item("mnuStart")) == r.start, at);
      QVERIFY2(isChoosable(item("mnuStop")) == r.stop, at);
      QVERIFY2(isChoosable(item("mnuExit")) == r.exit, at);
      QVERIFY2(isChoosable(item("mnuGPU")) == r.guide, at);
    }
    QVERIFY(item("mnuSaveSetup")->isEnabled());  // enabled itself, in a disabled menu
  }

  // Keys typed into the window do what the items do, and nothing while the item
  // cannot be chosen.
  void keysActOnlyThroughChoosableItems() {
    w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w()));
    fs::remove(s().folders.guide);  // F1 then shows where the guide should be

    setState(UiState::Empty);
    QCOMPARE(titleAfterKeys(QKeySequence("Ctrl+O")), QString("Load Model"));
    QCOMPARE(titleAfterKeys(QKeySequence("F1")), QString(" Ventaris"));
    QCOMPARE(titleAfterKeys(QKeySequence("Ctrl+Q")), QString(" Ventaris"));  // the closing query, cancelled
    QVERIFY(w().isVisible());
    QCOMPARE(titleAfterKeys(QKeySequence("Ctrl+S")), QString());

    setState(UiState::Meshed);
    QCOMPARE(titleAfterKeys(QKeySequence("Ctrl+O")), QString());
    QCOMPARE(titleAfterKeys(QKeySequence("Ctrl+S")), QString("Save Setup"));
    QCOMPARE(titleAfterKeys(QKeySequence("Ctrl+Shift+S")), QString());
    type(QKeySequence("Esc"));
    QCOMPARE(s().uiState, UiState::Meshed);

    // During a test only Stop Test answers; Esc and Shift+F5 both stop it.
    for (const char* stop : {"Esc", "Shift+F5"}) {
      setState(UiState::Running);
      for (const char* key : {"Ctrl+S", "Ctrl+Q", "F1", "F5", "Ctrl+O"})
        QVERIFY2(titleAfterKeys(QKeySequence(key)).isEmpty(), key);
      QCOMPARE(s().uiState, UiState::Running);
      type(QKeySequence(stop));
      QCOMPARE(s().uiState, UiState::Results);  // the stop request the run loop sees
    }

    setState(UiState::Results);
    QCOMPARE(titleAfterKeys(QKeySequence("Ctrl+Shift+S")), QString("Save Test"));
  }

  // F5 triggers Start Test when it can be chosen. (The test itself is not run
  // here: the window's command is cut off, the session has no flow arrays.)
  void f5TriggersStartTest() {
    QAction* start = item("mnuStart");
    QObject::disconnect(start, &QAction::triggered, &w(), nullptr);
    QSignalSpy spy(start, &QAction::triggered);
    setState(UiState::ModelLoaded);
    type(QKeySequence("F5"));
    QCOMPARE(spy.count(), 0);
    setState(UiState::Meshed);
    type(QKeySequence("F5"));
    QCOMPARE(spy.count(), 1);
  }
};

QTEST_MAIN(DesktopTest)
#include "test_desktop.moc"
