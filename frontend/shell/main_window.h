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
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QSlider;

namespace zpr::view {
class SceneLists;
class Viewport;
}

namespace zpr::shell {

class LeaveLineEdit;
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

  static constexpr int kStripHeight = 200;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // Construction, step by step.
  void createMenus();
  void createFileMenu();
  void createEditMenu();
  void createViewMenu();
  void createRunMenu();
  void createHelpMenu();
  void createClientArea();
  void createControlStrip();
  QGroupBox* createTunnelFrame(QWidget* strip);
  QGroupBox* createModelFrame(QWidget* strip);
  QGroupBox* createFlowFrame(QWidget* strip);
  QGroupBox* createLightingFrame(QWidget* strip);
  QGroupBox* createGridFrame(QWidget* strip);

  QMenu* addMenu(QMenu* parent, const QString& caption, const QString& name);
  QAction* addItem(QMenu* menu, const QString& caption, const QString& name, std::function<void()> command = {});
  // A submenu of three check-marked choices; items name1..name3 call choose(1..3).
  std::array<QAction*, 3> addChoiceMenu(QMenu* parent, const QString& caption, const QString& name, Control control,
                                        const std::array<const char*, 3>& captions,
                                        const std::function<void(int)>& choose);
  LeaveLineEdit* settingsBox(QWidget* parent, const QString& name, SettingsBox box);
  void setSwitched(Control c, QAction* action);
  void setSwitched(Control c, QWidget* widget);

  // The resize rule: viewport above a strip of fixed height, panels at its edges.
  void layoutClient();

  // Widget updates from the session.
  void applyUiState();
  void refreshRunMenu();
  void refreshTunnelBoxes();
  void refreshDisplayControls();

  // The display side (display_frames.cpp): scene lists, control events, View menu.
  void createScene();
  void connectDisplayControls();
  void connectViewMenu();
  void onSceneNotice(Notice what);
  void refreshExportItem();
  void exportImage();

  // Results that leave the program (result_exports.cpp): File > "Export Flow..."
  // and "Export History...", and the live history plot beside the log.
  void addResultExports();
  void refreshResultExports();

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

  QWidget* client_ = nullptr;
  QWidget* viewport_ = nullptr;  // picGL
  LegendPanel* legend_ = nullptr;
  StatsPanel* stats_ = nullptr;
  QWidget* strip_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  HistoryPlot* historyPlot_ = nullptr;
  QAction *exportFlowItem_ = nullptr, *exportHistoryItem_ = nullptr;

  std::array<QAction*, 3> stabilityItems_{};
  std::array<QAction*, 3> processorItems_{};

  // Settings boxes, indexed by SettingsBox, and the read-only run time box.
  std::array<LeaveLineEdit*, 8> boxes_{};
  QLineEdit* runTimeBox_ = nullptr;

  // Display controls of the Model, Flow, Lighting and Grid frames.
  QButtonGroup* modelModes_ = nullptr;
  QCheckBox *chkNormal_ = nullptr, *chkBack_ = nullptr, *chkColor_ = nullptr;
  QLabel* transparencyLabel_ = nullptr;
  QSlider *sldTrans_ = nullptr, *sldLumen_ = nullptr;
  std::array<QScrollBar*, 3> lightBars_{};
  std::array<QLineEdit*, 3> lightBoxes_{};
  QComboBox* propertyList_ = nullptr;
  QButtonGroup* cutAxes_ = nullptr;
  QScrollBar* cutBar_ = nullptr;
  QCheckBox *chkNear_ = nullptr, *chkFar_ = nullptr, *chkStream_ = nullptr, *chkGrid_ = nullptr;
  QButtonGroup* gridPlanes_ = nullptr;

  std::unique_ptr<view::SceneLists> scene_;  // the viewport's display lists
  QAction* exportItem_ = nullptr;            // View > "Export Image..."
  bool particleSpheresOnly_ = false;         // a particle notice resizes the spheres only

  bool started_ = false;
  std::function<void()> startupFollowUp_;
  int commandDepth_ = 0;     // commands in progress (they can nest through event processing)
  bool closePending_ = false;  // the user confirmed closing while a command was running
  bool closeConfirmed_ = false;
};

}  // namespace zpr::shell
