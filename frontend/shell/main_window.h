// frmMain: the viewport with its two panels, the control strip with the five
// frames and the log, and the menu bar through which every command is reached.
// Menu items and controls carry their control names as object names.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QMainWindow>

#include "app/app.h"
#include "core/session.h"
#include "run/run.h"

class QAction;
class QMenu;

namespace zpr::view {
class SceneLists;
class Viewport;
}

namespace zpr::shell {

class ControlStrip;
class HistoryPlot;
class LegendPanel;
class QtUi;
class StatsPanel;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(Session& session, QWidget* parent = nullptr);
  ~MainWindow() override;

  Session& session() { return session_; }
  QtUi& ui() { return *ui_; }

  // Shows the window maximised on its screen, never larger than the screen's
  // free area (the desktop's panels left out).
  void showOnScreen();

  // Start-up of the window (runs once, after it is first shown).
  void startup();
  // A command run right after the start-up (the command line's part of it).
  void setStartupFollowUp(std::function<void()> command) { startupFollowUp_ = std::move(command); }

  // Called by the Ui port.
  void showLog(const QString& text, bool replaced);
  void onNotice(Notice what);

  // The menu item or frame that a row of the state table switches.
  QAction* switchedAction(Control c) const { return switchedActions_[static_cast<int>(c)]; }
  QWidget* switchedWidget(Control c) const { return switchedWidgets_[static_cast<int>(c)]; }

 protected:
  void showEvent(QShowEvent* e) override;
  // Keeps the strip to at most half the window, so the viewport keeps the other half.
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // Keeps the panels and the history plot at the viewport's edges.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // Construction, step by step.
  void createMenus();
  void createFileMenu();
  void createEditMenu();
  void createViewMenu();
  void createRunMenu();
  void createCheckpointMenu(QMenu* run);
  void createSettleToleranceMenu(QMenu* run);
  void createHelpMenu();
  void createClientArea();
  void createControlStrip();

  QMenu* addMenu(QMenu* parent, const QString& caption, const QString& name);
  QAction* addItem(QMenu* menu, const QString& caption, const QString& name, std::function<void()> command = {});
  // A submenu of three check-marked choices; items name1..name3 call choose(1..3),
  // item `checked` starts checked.
  std::array<QAction*, 3> addChoiceMenu(QMenu* parent, const QString& caption, const QString& name, Control control,
                                        const std::array<const char*, 3>& captions, int checked,
                                        const std::function<void(int)>& choose);
  void setSwitched(Control c, QAction* action);
  void setSwitched(Control c, QWidget* widget);

  // The legend and force panels at the viewport's edges, the history plot in its corner.
  void placeOverlays();

  // Widget updates from the session.
  void applyUiState();
  void refreshRunMenu();
  // Run time per cycle of a steady test (the history plot counts cycles), else 0.
  // From the settings, so that a steady test loaded from a file counts its cycles too.
  double cycleTime() const { return session_.settings.scheme.steady ? ComputeTimeStep(session_).solverTimeStep : 0; }
  void refreshResultExports();

  // A settings box was left: the settings rule rewrites it.
  void onSettingsBoxLeft(Setting box);

  // The display side (display_frames.cpp): scene lists, control events, "Export Image...".
  void createScene();
  void connectDisplayControls();
  void onSceneNotice(Notice what);
  void refreshExportItem();
  void exportImage();

  // Runs a menu or control command, reporting any failure that escapes it.
  void runCommand(const std::function<void()>& command);
  void startTest();
  // File, "Run Batch": the batch dialog, then the batch it starts.
  void runBatch();

  Session& session_;
  std::unique_ptr<QtUi> ui_;
  SolverBinding solvers_;

  std::array<QAction*, static_cast<int>(Control::Count)> switchedActions_{};
  std::array<QWidget*, static_cast<int>(Control::Count)> switchedWidgets_{};

  QWidget* viewport_ = nullptr;  // picGL
  LegendPanel* legend_ = nullptr;
  StatsPanel* stats_ = nullptr;
  ControlStrip* strip_ = nullptr;
  HistoryPlot* historyPlot_ = nullptr;  // over the viewport, beside the log
  QAction *exportFlowItem_ = nullptr, *exportHistoryItem_ = nullptr;

  std::array<QAction*, 3> stabilityItems_{};
  std::array<QAction*, 3> processorItems_{};
  QAction* settleItem_ = nullptr;  // "Stop When Settled", kept between starts
  std::array<QAction*, kSchemeChoiceCount> schemeItems_{};  // "Second-Order Accuracy", "Steady Flow": settings of the test

  std::unique_ptr<view::SceneLists> scene_;  // the viewport's display lists
  QAction* exportItem_ = nullptr;            // View > "Export Image..."
  QAction* fullPictureItem_ = nullptr;       // View > "Full Picture While Moving"

  bool started_ = false;
  std::function<void()> startupFollowUp_;
  int commandDepth_ = 0;     // commands in progress (they can nest through event processing)
  bool closePending_ = false;  // the user confirmed closing while a command was running
  bool closeConfirmed_ = false;
};

}  // namespace zpr::shell
