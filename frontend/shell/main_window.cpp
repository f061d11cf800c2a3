/*
 * Builds the main window's menus, viewport, control strip and overlay panels, and keeps them in
 * step with the session. User actions mostly reach the session as commands run through runCommand,
 * which counts how deeply they nest. Changes come back through onNotice and showLog, which refresh
 * only the widgets concerned. Two arrays indexed by Control hold the menu actions and frames that
 * the state table enables or disables, and the building steps fill them. Closing shares state with
 * the command count: a close confirmed while a command is at work is held back until the outermost
 * command has returned.
 */
#include "shell/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/batch.h"
#include "app/camera_rules.h"
#include "app/control_rules.h"
#include "app/files.h"
#include "app/model_commands.h"
#include "app/export_commands.h"
#include "shell/batch_dialog.h"
#include "shell/control_strip.h"
#include "shell/history_plot.h"
#include "shell/line_edit.h"
#include "shell/panels.h"
#include "shell/qt_ui.h"
#include "shell/result_exports.h"
#include "shell/shortcuts.h"
#include "view/scene_lists.h"
#include "view/viewport.h"

namespace zpr::shell {

namespace {
// Names under which preferences are stored between starts. Each is read once while the menus are
// built and written when the user changes the item. Changing a string makes a preference already
// stored unreadable, so its default applies again.
constexpr const char* kStopWhenSettledKey = "run/stopWhenSettled";
constexpr const char* kCheckpointMinutesKey = "run/checkpointMinutes";
constexpr const char* kSettleToleranceKey = "run/settleTolerance";
constexpr const char* kFullPictureAlwaysKey = "view/fullPictureAlways";
constexpr const char* kShowFaultyEdgesKey = "view/showFaultyEdges";
}  // namespace

// The order of the steps matters. The menus come first and leave viewport_ and strip_ null, so
// their handlers may touch those only when triggered later. The client area must exist before the
// display controls are connected and before the window handles a resize, because resizeEvent uses
// strip_ without a null check. The QtUi receives a window that is still under construction.
MainWindow::MainWindow(Session& session, QWidget* parent)
    : QMainWindow(parent), session_(session), ui_(std::make_unique<QtUi>(session, *this)) {
  setObjectName("frmMain");
  setWindowTitle(QString::fromUtf8("Ventaris ® Zephyrion"));
  createMenus();
  installStandardShortcuts(*this);
  createClientArea();
  connectDisplayControls();
  resize(1480, 860);
}

// Defined here and not in the header because the unique_ptr members hold types the header only
// forward-declares; destroying them needs the complete types.
MainWindow::~MainWindow() = default;

// ----------------------------------------------------------------------------- menus

QMenu* MainWindow::addMenu(QMenu* parent, const QString& caption, const QString& name) {
  // A null parent puts the menu on the menu bar, otherwise it becomes a submenu. The menu and its
  // action share one object name, so a lookup by name finds either type.
  QMenu* menu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
  menu->setObjectName(name);
  menu->menuAction()->setObjectName(name);
  return menu;
}

// A command given here always runs inside runCommand, so it is counted and a close during it
// waits. Callers that leave it empty connect the action themselves, either because they need the
// checked state or because their slot calls runCommand on its own.
QAction* MainWindow::addItem(QMenu* menu, const QString& caption, const QString& name,
                             std::function<void()> command) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  if (command) connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
  return action;
}

// Records what applyUiState switches for this control. The action and the widget of a control live
// at the same index of two arrays, and a slot left null is skipped, so a control may have either
// one.
void MainWindow::setSwitched(Control c, QAction* action) { switchedActions_[static_cast<int>(c)] = action; }
void MainWindow::setSwitched(Control c, QWidget* widget) { switchedWidgets_[static_cast<int>(c)] = widget; }

void MainWindow::createMenus() {
  createFileMenu();
  createEditMenu();
  createViewMenu();
  createRunMenu();
  createHelpMenu();
}

void MainWindow::createFileMenu() {
  // The lambdas capture the Session this reference names, not the local name, so they stay valid
  // after the function returns. The session must outlive the window for that; main declares it
  // first.
  Session& s = session_;
  QMenu* file = addMenu(nullptr, "&File", "mnuFile");
  // Switching the menu's own action enables or disables access to the whole menu at once, without
  // touching the state of its items.
  setSwitched(Control::MenuFile, file->menuAction());
  addItem(file, "Clear", "mnuClear", [this, &s] { CmdClear(s, *ui_); });

  QMenu* load = addMenu(file, "Load Model", "mnuLoad_");
  setSwitched(Control::LoadModel, load->menuAction());
  addItem(load, "STL Ascii", "mnuLoad_STLasc", [this, &s] { CmdLoadModel(s, *ui_, false); });
  addItem(load, "STL Binary", "mnuLoad_STLbin", [this, &s] { CmdLoadModel(s, *ui_, true); });
  load->addSeparator();
  addItem(load, "Any Format", "mnuLoad_STLany", [this, &s] { CmdLoadModelAnyFormat(s, *ui_); });
  load->addSeparator();
  addItem(load, "Mesh (OBJ, PLY, OFF, 3MF, glTF)", "mnuLoad_Mesh", [this, &s] { CmdLoadMeshModel(s, *ui_); });
  addItem(load, "CAD (STEP, IGES)", "mnuLoad_CAD", [this, &s] { CmdLoadCadModel(s, *ui_); });
  addItem(load, "CAD Tessellation...", "mnuLoad_CADdefl", [this, &s] { CmdCadTessellation(s, *ui_); });
  QMenu* save = addMenu(file, "Save Model", "mnuSave_");
  setSwitched(Control::SaveModel, save->menuAction());
  addItem(save, "STL Ascii", "mnuSave_STLasc", [this, &s] { CmdSaveModel(s, *ui_, false); });
  addItem(save, "STL Binary", "mnuSave_STLbin", [this, &s] { CmdSaveModel(s, *ui_, true); });

  file->addSeparator();
  setSwitched(Control::LoadSetup, addItem(file, "Load Setup", "mnuLoadSetup", [this, &s] { CmdLoadSetup(s, *ui_); }));
  setSwitched(Control::SaveSetup, addItem(file, "Save Setup", "mnuSaveSetup", [this, &s] { CmdSaveSetup(s, *ui_); }));
  file->addSeparator();
  setSwitched(Control::LoadTest, addItem(file, "Load Test", "mnuLoadTest", [this, &s] { CmdLoadTest(s, *ui_); }));
  setSwitched(Control::SaveTest, addItem(file, "Save Test", "mnuSaveTest", [this, &s] { CmdSaveTest(s, *ui_); }));
  // The results of a test leave the program here; both need results.
  exportFlowItem_ = addItem(file, "Export Flow...", "mnuExportFlow", [this, &s] { exportFlowWithProgress(s, *ui_, this); });
  exportHistoryItem_ = addItem(file, "Export History...", "mnuExportHistory", [this, &s] { CmdExportHistory(s, *ui_); });
  // New actions start enabled. This call gives both export items their proper state before the
  // first UiState notice arrives.
  refreshResultExports();
  file->addSeparator();
  setSwitched(Control::RunBatch, addItem(file, "Run Batch", "mnuBatch", [this] { runBatch(); }));
  file->addSeparator();
  // Exit itself runs as a command, so closeEvent sees a depth of 1. Once the user agrees, it marks
  // the close as pending and ignores the event; runCommand then calls close() again when this
  // command has returned.
  addItem(file, "Exit", "mnuExit", [this] { close(); });
}

void MainWindow::createEditMenu() {
  Session& s = session_;
  QMenu* edit = addMenu(nullptr, "&Edit", "mnuEdit");
  setSwitched(Control::MenuEdit, edit->menuAction());
  setSwitched(Control::InvertNormals,
              addItem(edit, "Invert Normals", "mnuNormals", [this, &s] { CmdInvertNormals(s, *ui_); }));
  setSwitched(Control::InvertFacets,
              addItem(edit, "Invert Facets", "mnuFacets", [this, &s] { CmdInvertFacets(s, *ui_); }));

  QMenu* axes = addMenu(edit, "Change Axes", "mnuAxes_");
  setSwitched(Control::ChangeAxes, axes->menuAction());
  // The order of the rows shapes the menu: the separator is inserted just before InvertX, so the
  // flips must stay ahead of it and the inversions behind it.
  const std::array<std::pair<const char*, AxisChange>, 6> changes{{{"Flip XY", AxisChange::FlipXY},
                                                                    {"Flip YZ", AxisChange::FlipYZ},
                                                                    {"Flip ZX", AxisChange::FlipZX},
                                                                    {"Invert X", AxisChange::InvertX},
                                                                    {"Invert Y", AxisChange::InvertY},
                                                                    {"Invert Z", AxisChange::InvertZ}}};
  for (const auto& [caption, change] : changes) {
    // Items are named by their numbers; the separator holds number 4, between the flips and the inversions.
    if (change == AxisChange::InvertX) axes->addSeparator()->setObjectName("mnuAxes_4");
    addItem(axes, caption, QString("mnuAxes_%1").arg(static_cast<int>(change)),
            [this, &s, change] { CmdChangeAxes(s, *ui_, change); });
  }

  edit->addSeparator();
  setSwitched(Control::ChangeAngles,
              addItem(edit, "Change Angles", "mnuSpin", [this, &s] { CmdChangeAngles(s, *ui_); }));
  setSwitched(Control::GroundModel,
              addItem(edit, "Ground Model", "mnuGround", [this, &s] { CmdGroundModel(s, *ui_); }));
  setSwitched(Control::RefineSurface,
              addItem(edit, "Refine Surface", "mnuMesh", [this, &s] { CmdRefineSurface(s, *ui_); }));
  setSwitched(Control::CreateMesh, addItem(edit, "Create Mesh", "mnuCart", [this, &s] { CmdCreateMesh(s, *ui_); }));
  edit->addSeparator();
  setSwitched(Control::RepairModel,
              addItem(edit, "Repair Model", "mnuRepair", [this, &s] { CmdRepairModel(s, *ui_); }));
  edit->addSeparator();
  addItem(edit, "Change Color", "mnuColor", [this, &s] { CmdChangeColor(s, *ui_); });
  addItem(edit, "Default Color", "mnuColorDefault", [this, &s] { CmdDefaultColor(s, *ui_); });
}

void MainWindow::createViewMenu() {
  QMenu* view = addMenu(nullptr, "&View", "mnuView");
  setSwitched(Control::MenuView, view->menuAction());
  const std::array<std::tuple<const char*, const char*, view::ViewPreset>, 7> presets{{
      {"Front View", "mnuViewFront", view::ViewPreset::Front},
      {"Back View", "mnuViewBack", view::ViewPreset::Back},
      {"Left View", "mnuViewLeft", view::ViewPreset::Left},
      {"Right View", "mnuViewRight", view::ViewPreset::Right},
      {"Top View", "mnuViewTop", view::ViewPreset::Top},
      {"Bottom View", "mnuViewBottom", view::ViewPreset::Bottom},
      {"Pictorial View", "mnuViewPictorial", view::ViewPreset::Pictorial},
  }};
  for (const auto& [caption, name, preset] : presets)
    addItem(view, caption, name, [this, preset] { view::ApplyViewPreset(session_, *ui_, preset); });
  view->addSeparator();
  addItem(view, "Reset Lighting", "mnuLight", [this] { view::ResetLighting(session_, *ui_); });
  // Off: a lighter picture while the camera moves. A preference, kept between starts.
  fullPictureItem_ = addItem(view, "Full Picture While Moving", "mnuFullPicture");
  fullPictureItem_->setCheckable(true);
  // Restored before the handler is connected, so reading the preference does not write it back.
  // The viewport does not exist yet at this point either.
  fullPictureItem_->setChecked(QSettings().value(kFullPictureAlwaysKey, false).toBool());
  connect(fullPictureItem_, &QAction::toggled, this, [this](bool on) {
    QSettings().setValue(kFullPictureAlwaysKey, on);
    if (auto* gl = qobject_cast<view::Viewport*>(viewport_)) gl->setFullPictureAlways(on);
  });
  // On: the open and three-facet edges of a model whose check warned, drawn over it.
  QAction* faulty = addItem(view, "Show Faulty Edges", "mnuFaultyEdges");
  faulty->setCheckable(true);
  // The session takes the stored value directly, since the handler below is not connected yet and
  // would not pass it on. Without a stored value the edges are shown.
  session_.display.showFaultyEdges = QSettings().value(kShowFaultyEdgesKey, true).toBool();
  faulty->setChecked(session_.display.showFaultyEdges);
  connect(faulty, &QAction::toggled, this, [this](bool on) {
    QSettings().setValue(kShowFaultyEdgesKey, on);
    session_.display.showFaultyEdges = on;
    // The model's scene notice goes out before the redraw request, so that the repaint follows the
    // change to the scene.
    ui_->notify(Notice::ModelList);
    ui_->notify(Notice::Redraw);
  });
  view->addSeparator();
  exportItem_ = addItem(view, "Export Image...", "mnuExport", [this] { exportImage(); });
  refreshExportItem();
}

std::array<QAction*, 3> MainWindow::addChoiceMenu(QMenu* parent, const QString& caption, const QString& name,
                                                  Control control, const std::array<const char*, 3>& captions,
                                                  int checked, const std::function<void(int)>& choose) {
  // The items are not in an action group, so a click only toggles the clicked one; refreshRunMenu
  // puts all three right from the settings. Choices count from 1 while the array counts from 0, so
  // choice 2 is items[1]. The whole submenu is switched through its own action.
  QMenu* menu = addMenu(parent, caption, name);
  setSwitched(control, menu->menuAction());
  std::array<QAction*, 3> items{};
  for (int index = 1; index <= 3; ++index) {
    QAction* item = addItem(menu, captions[index - 1], name + QString::number(index), [choose, index] { choose(index); });
    item->setCheckable(true);
    item->setChecked(index == checked);
    items[index - 1] = item;
  }
  return items;
}

void MainWindow::createRunMenu() {
  Session& s = session_;
  QMenu* run = addMenu(nullptr, "&Run", "mnuRun");
  setSwitched(Control::MenuRun, run->menuAction());

  // Checked at first as a new session's settings are.
  stabilityItems_ = addChoiceMenu(run, "Stability", "mnuStable_", Control::Stability, kStabilityNames,
                                  static_cast<int>(kDefaultStability),
                                  [this, &s](int index) { ChooseStability(s, *ui_, index); });
  processorItems_ = addChoiceMenu(run, "Processor", "mnuCore_", Control::Processor,
                                  {"CPU - Single Core", "CPU - Multi Core", "GPU - CUDA Core"},
                                  static_cast<int>(TunnelSettings{}.processor),
                                  [this, &s](int index) { ChooseProcessor(s, *ui_, index); });
  processorItems_[2]->setEnabled(false);  // until the GPU rule enables it

  // A preference of the program, not of a test: QSettings keeps it between starts.
  settleItem_ = addItem(run, "Stop When Settled", "mnuSettle");
  settleItem_->setCheckable(true);
  // The preference goes into the session before the connection is made. After that, each toggle
  // updates both the session and the stored value, so the two agree.
  s.settle.stopWhenSettled = QSettings().value(kStopWhenSettledKey, false).toBool();
  settleItem_->setChecked(s.settle.stopWhenSettled);
  connect(settleItem_, &QAction::toggled, this, [&s](bool on) {
    s.settle.stopWhenSettled = on;
    QSettings().setValue(kStopWhenSettledKey, on);
  });
  createSettleToleranceMenu(run);
  createCheckpointMenu(run);

  // Settings of the test, like the stability: setup and test files keep them.
  for (std::size_t k = 0; k < kSchemeChoices.size(); ++k) {
    const SchemeChoice& choice = kSchemeChoices[k];
    schemeItems_[k] = addItem(run, choice.menuText, choice.menuObject);
    schemeItems_[k]->setCheckable(true);
    // Connected to triggered and not toggled: refreshRunMenu calls setChecked on these items,
    // which would emit toggled and run the choice as if the user had made it. The connection is
    // made here because the command needs the new checked state.
    connect(schemeItems_[k], &QAction::triggered, this, [this, &s, &choice](bool on) {
      runCommand([this, &s, &choice, on] { ChooseSchemeChoice(s, *ui_, choice, on); });
    });
  }

  run->addSeparator();
  // Added without a command because startTest calls runCommand itself. The item must be registered
  // first, as the next line fetches it back through switchedAction.
  setSwitched(Control::StartTest, addItem(run, "Start Test", "mnuStart"));
  connect(switchedAction(Control::StartTest), &QAction::triggered, this, &MainWindow::startTest);
  setSwitched(Control::StopTest, addItem(run, "Stop Test", "mnuStop", [this, &s] { StopTest(s, *ui_); }));
}

// Checkpoints of a running test into TST/Checkpoint.tst, so that a crash loses
// at most one interval: Load Test of it and Start Test go on. A preference of
// the program, kept between starts like Stop When Settled.
void MainWindow::createCheckpointMenu(QMenu* run) {
  Session& s = session_;
  QMenu* menu = addMenu(run, "Checkpoints", "mnuCheckpoint");
  auto* group = new QActionGroup(menu);
  // The preference is in minutes and the session's interval in seconds, so the default 10 becomes
  // 600. Zero means Off; a negative number is raised to 0, and a stored text that is no number
  // also reads as 0.
  const int minutes = QSettings().value(kCheckpointMinutesKey, 10).toInt();
  s.checkpoints.every = std::max(minutes, 0) * 60.0;
  for (int choice : {0, 5, 10, 30, 60}) {
    QAction* item = addItem(menu, choice == 0 ? QString("Off") : QString("Every %1 Minutes").arg(choice),
                            "mnuCheckpoint_" + QString::number(choice));
    item->setCheckable(true);
    item->setChecked(choice == minutes);
    group->addAction(item);
    // In an exclusive group, choosing one item also unchecks another. Using triggered runs this
    // only for the item the user picked, where toggled would fire for both.
    connect(item, &QAction::triggered, this, [&s, choice] {
      s.checkpoints.every = choice * 60.0;
      QSettings().setValue(kCheckpointMinutesKey, choice);
    });
  }
}

// The tolerance of Stop When Settled, for both of the monitor's rules: a
// preference of the program kept between starts, never in a setup file. A
// swinging flow (second order) may need a wider one to settle in the mean.
void MainWindow::createSettleToleranceMenu(QMenu* run) {
  Session& s = session_;
  QMenu* menu = addMenu(run, "Settle Tolerance", "mnuTolerance");
  auto* group = new QActionGroup(menu);
  constexpr std::array<std::pair<double, const char*>, 4> kChoices{
      {{1e-2, "1e-2"}, {3e-3, "3e-3"}, {1e-3, "1e-3"}, {3e-4, "3e-4"}}};
  const double kept = QSettings().value(kSettleToleranceKey, SettleSettings{}.tolerance).toDouble();
  // Only a tolerance the menu offers is accepted; anything else falls back to the default of
  // SettleSettings. The exact comparison works on the premise that a stored value reads back as
  // the same double as the table's. A new choice therefore only needs a new row, but a removed one
  // sends users who had it back to the default.
  const bool known = std::any_of(kChoices.begin(), kChoices.end(), [kept](const auto& c) { return c.first == kept; });
  s.settle.tolerance = known ? kept : SettleSettings{}.tolerance;
  for (const auto& [tolerance, name] : kChoices) {
    QAction* item = addItem(menu, name, QString("mnuTolerance_") + name);
    item->setCheckable(true);
    item->setChecked(tolerance == s.settle.tolerance);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [&s, tolerance] {
      s.settle.tolerance = tolerance;
      QSettings().setValue(kSettleToleranceKey, tolerance);
    });
  }
}

void MainWindow::createHelpMenu() {
  Session& s = session_;
  QMenu* help = addMenu(nullptr, "&Help", "mnuHelp");
  setSwitched(Control::MenuHelp, help->menuAction());
  addItem(help, "GPU Guide", "mnuGPU", [this, &s] { OpenGpuGuide(s, *ui_); });
  addItem(help, "Tutorial Video", "mnuHow", [this, &s] { ShowTutorialVideo(s, *ui_); });
  addItem(help, "Technical Support", "mnuTech", [this, &s] { ShowTechnicalSupport(s, *ui_); });
}

// ----------------------------------------------------------------------------- client area

void MainWindow::createClientArea() {
  // The layout holds just the viewport and the strip below it; stretch 1 gives the viewport all
  // the spare height. The legend, the force panel and the history plot are children of the
  // viewport and in no layout, so placeOverlays has to position them. It uses all three without
  // null checks, so they must be created before the viewport receives its first resize event.
  auto* client = new QWidget(this);
  setCentralWidget(client);
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  viewport_ = view::createViewport(session_, client);
  viewport_->installEventFilter(this);
  column->addWidget(viewport_, 1);
  createScene();
  legend_ = new LegendPanel(session_, viewport_);
  stats_ = new StatsPanel(session_, viewport_);
  createControlStrip();
  column->addWidget(strip_);
  historyPlot_ = new HistoryPlot(viewport_);
  historyPlot_->setHideWhenEmpty(true);
}

void MainWindow::createControlStrip() {
  // The central widget must already be set, since it becomes the strip's parent. The two frames
  // are registered as switched widgets, so the state table can lock the settings as a group.
  strip_ = new ControlStrip(session_, centralWidget());
  setSwitched(Control::FrameTunnel, strip_->tunnelFrame());
  setSwitched(Control::FrameFlow, strip_->flowFrame());
  connect(strip_, &ControlStrip::settingsBoxLeft, this, &MainWindow::onSettingsBoxLeft);
}

void MainWindow::onSettingsBoxLeft(Setting box) {
  LeaveLineEdit* edit = strip_->settingsBox(box);
  // Leaving a box because a running test disables its frame changes nothing.
  if (session_.uiState == UiState::Running) return;
  // The rule returns the text the box is to show, which replaces what was typed. Running it as a
  // command means a failure is reported and a close during it is deferred.
  runCommand([this, edit, box] {
    edit->setText(QString::fromStdString(ValidateSettingsBox(session_, *ui_, box, edit->text().toStdString())));
  });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  // The filter only watches: the event still goes on to the viewport, which needs it too. Watching
  // the viewport and not the window also catches height changes caused by the strip alone.
  if (watched == viewport_ && e->type() == QEvent::Resize) placeOverlays();
  return QMainWindow::eventFilter(watched, e);
}

void MainWindow::placeOverlays() {
  const int w = viewport_->width(), h = viewport_->height();
  legend_->setGeometry(0, 0, LegendPanel::kWidth, h);
  const int statsWidth = stats_->shownWidth();
  stats_->setGeometry(w - statsWidth, 0, statsWidth, h);
  // The history plot sits in the view's bottom right corner, just above the log.
  historyPlot_->setGeometry(std::max(0, w - statsWidth - 330), std::max(0, h - 170), 320, 166);
}

// ----------------------------------------------------------------------------- updates from the session

void MainWindow::showLog(const QString& text, bool replaced) {
  // The plot is offered the history with every log line, so it follows a running test without a
  // notice of its own; it repaints only when the history changed.
  strip_->showLog(text, replaced);
  historyPlot_->setHistory(session_.history, cycleTime());
}

// Routes each notice to the widgets that show the changed data. Scene notices go to onSceneNotice,
// and DisplayControls goes both there and to the strip. The switch has no default branch, so a new
// Notice value does nothing until it gets a case here.
void MainWindow::onNotice(Notice what) {
  switch (what) {
    case Notice::UiState:
      // The export items are refreshed separately because they are not in the state table that
      // applyUiState works through.
      applyUiState();
      refreshExportItem();
      refreshResultExports();
      break;
    case Notice::TunnelBoxes: strip_->showSettings(session_); break;
    case Notice::RunTimeBox: strip_->showRunTime(session_); break;
    case Notice::Legend: legend_->refresh(); break;
    case Notice::Stats:
      if (stats_->width() != stats_->shownWidth()) placeOverlays();  // means and swings need more room
      stats_->refresh();
      historyPlot_->setHistory(session_.history, cycleTime());
      break;
    case Notice::DisplayControls:
      strip_->showDisplay(session_);
      onSceneNotice(what);
      break;
    case Notice::ProcessorMenu: refreshRunMenu(); break;
    case Notice::ModelList:
    case Notice::CutPlaneList:
    case Notice::ParticleList:
    case Notice::ParticleSpheres:
    case Notice::GridList:
    case Notice::GroundList:
    case Notice::Lighting: onSceneNotice(what); break;
    case Notice::Redraw: viewport_->update(); break;
  }
}

void MainWindow::applyUiState() {
  // Applies one row of the state table. Keep leaves a control as the previous state set it, so the
  // outcome can depend on the path taken to this state and not on the row alone.
  const UiStateRow row = uiStateRow(ShownUiState(session_));
  for (int c = 0; c < static_cast<int>(Control::Count); ++c) {
    if (row.controls[c] == Switch::Keep) continue;
    const bool on = row.controls[c] == Switch::Enable;
    if (switchedActions_[c]) switchedActions_[c]->setEnabled(on);
    if (switchedWidgets_[c]) switchedWidgets_[c]->setEnabled(on);
  }
  strip_->showCaptions(row);
  refreshRunMenu();
}

// Makes the Run menu mirror the settings, undoing the toggle Qt applies on a click. Settings count
// from 1: a stability of 2 checks stabilityItems_[1] and unchecks the other two. setChecked does
// not emit triggered, so no command runs from here.
void MainWindow::refreshRunMenu() {
  for (int i = 0; i < 3; ++i) {
    stabilityItems_[i]->setChecked(session_.settings.stability == i + 1);
    processorItems_[i]->setChecked(static_cast<int>(session_.settings.processor) == i + 1);
  }
  processorItems_[2]->setEnabled(session_.gpuMenuEnabled);
  for (std::size_t k = 0; k < kSchemeChoices.size(); ++k) {
    schemeItems_[k]->setChecked(Checked(session_.settings.scheme, kSchemeChoices[k]));
    schemeItems_[k]->setEnabled(SchemeItemEnabled(session_, kSchemeChoices[k]));
  }
}

void MainWindow::refreshResultExports() {
  // Tests the session's own state, whereas applyUiState uses the one ShownUiState returns; the two
  // need not be equal.
  const bool results = session_.uiState == UiState::Results;
  if (exportFlowItem_) exportFlowItem_->setEnabled(results);
  if (exportHistoryItem_) exportHistoryItem_->setEnabled(results);
}

// ----------------------------------------------------------------------------- commands and lifecycle

void MainWindow::runCommand(const std::function<void()>& command) {
  // Commands can nest, because a long one processes events while it works. If the user confirms
  // closing during a test started at depth 1, closeEvent sets closePending_; an inner command
  // returning from depth 2 to 1 does not close yet. At depth 0 the window closes, with
  // closeConfirmed_ set so that closeEvent does not ask again. The count relies on RunCommand
  // returning even when the command fails.
  ++commandDepth_;
  RunCommand(session_, *ui_, command);
  --commandDepth_;
  if (commandDepth_ == 0 && closePending_) {
    closePending_ = false;
    closeConfirmed_ = true;
    close();
  }
}

void MainWindow::startTest() {
  // The solvers are bound on the first start of a test or batch and kept for later ones; an empty
  // cpu entry means they are not bound yet.
  if (!solvers_.cpu) solvers_ = DefaultSolverBinding();
  runCommand([this] { StartTest(session_, *ui_, solvers_); });
}

void MainWindow::runBatch() {
  if (!solvers_.cpu) solvers_ = DefaultSolverBinding();
  // The dialog works on this selection by reference, so the selection is declared first and is
  // destroyed after it.
  BatchSelection selection(session_, *ui_, PrepareBatchDialog(session_, *ui_));
  BatchDialog dialog(selection, this);
  if (dialog.exec() != QDialog::Accepted || !dialog.plan()) return;
  const BatchPlan plan = *dialog.plan();
  ShowBatchOutputWarning(session_, *ui_);
  // The menu item already wraps this function in runCommand, so the depth stays above 0 for the
  // dialog and the whole batch, and a confirmed close waits until both are over.
  RunBatch(session_, *ui_, plan, solvers_);
}

void MainWindow::startup() {
  // Several show events before the first timer fires can each queue a start-up. Setting the flag
  // before any work also stops a second entry while the start-up processes events.
  if (started_) return;
  started_ = true;
  runCommand([this] { Startup(session_, *ui_); });
  // Run as a second command, after the first has returned, so the follow-up finds a session that
  // has been through Startup.
  if (startupFollowUp_) runCommand(startupFollowUp_);
}

void MainWindow::showOnScreen() {
  if (QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
  showMaximized();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // The strip may take what is left of the client height after half the window is set aside. With
  // a height of 860 and a menu bar of 22, the client has 838 and the strip at most 838 - 430 =
  // 408, leaving the viewport 430. Adding 1 before halving rounds an odd height up in the
  // viewport's favour.
  const int client = height() - (menuWidget() ? menuWidget()->sizeHint().height() : 0);
  strip_->setHeightLimit(client - (height() + 1) / 2);
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Start-up runs once the window is on the screen, so its log lines are seen.
  if (!started_) QTimer::singleShot(0, this, &MainWindow::startup);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // Second pass of a postponed close: the user has already agreed and no command is left, so it is
  // accepted without a question.
  if (closeConfirmed_) {
    e->accept();
    return;
  }
  // The pending flag is tested first, so further attempts to close while a command winds down are
  // ignored without asking again. Otherwise a refusal leaves the window and any running test
  // untouched.
  if (closePending_ || !ClosingQuery(session_, *ui_)) {
    e->ignore();
    return;
  }
  if (commandDepth_ > 0) {
    // A command (a test above all) is still at work on the session: stop the
    // test and close once the command has returned.
    closePending_ = true;
    // Only a running test is told to stop; any other command simply finishes. In both cases the
    // event is ignored now, because destroying the window would pull the session's user interface
    // from under the command.
    if (session_.uiState == UiState::Running) StopTest(session_, *ui_);
    e->ignore();
    return;
  }
  e->accept();
}

}  // namespace zpr::shell
