#include "shell/main_window.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "core/format.h"
#include "app/batch.h"
#include "app/files.h"
#include "mesh/mesh.h"
#include "model/model.h"
#include "app/model_commands.h"
#include "shell/batch_dialog.h"
#include "shell/line_edit.h"
#include "shell/panels.h"
#include "shell/qt_ui.h"
#include "shell/history_plot.h"
#include "shell/shortcuts.h"
#include "view/scene_lists.h"
#include "view/viewport.h"

namespace zpr::shell {

namespace {

// The client area of the window; it reports every change of its size.
class ClientArea : public QWidget {
 public:
  ClientArea(QWidget* parent, std::function<void()> onResize) : QWidget(parent), onResize_(std::move(onResize)) {}

 protected:
  void resizeEvent(QResizeEvent*) override { onResize_(); }

 private:
  std::function<void()> onResize_;
};

// The small axis cross of the Grid frame with its labels lblX, lblY, lblZ.
class AxisCross : public QWidget {
 public:
  explicit AxisCross(QWidget* parent) : QWidget(parent) {
    setObjectName("picAxes");
    setFixedSize(54, 54);
    const std::array<std::pair<const char*, QPoint>, 3> labels{
        {{"X", QPoint(4, 36)}, {"Y", QPoint(40, 36)}, {"Z", QPoint(22, 0)}}};
    for (const auto& [axis, at] : labels) {
      auto* label = new QLabel(axis, this);
      label->setObjectName(QString("lbl") + axis);
      label->setGeometry(at.x(), at.y(), 12, 16);
      label->setAlignment(Qt::AlignCenter);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF origin(27, 32);
    p.drawLine(origin, QPointF(12, 42));  // x towards the viewer, to the lower left
    p.drawLine(origin, QPointF(42, 42));  // y to the right
    p.drawLine(origin, QPointF(27, 16));  // z up
  }
};

QLabel* captionLabel(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

QGroupBox* frame(QWidget* strip, const QString& caption, const QString& name, int left, int width) {
  auto* box = new QGroupBox(caption, strip);
  box->setObjectName(name);
  box->setGeometry(left, 16, width, 168);
  return box;
}

QRadioButton* option(QButtonGroup* group, QWidget* parent, const QString& caption, const QString& name, int index) {
  auto* button = new QRadioButton(caption, parent);
  button->setObjectName(QString("%1_%2").arg(name).arg(index));
  group->addButton(button, index);
  return button;
}

QCheckBox* checkBox(QWidget* parent, const QString& caption, const QString& name, bool checked) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(checked);
  return box;
}

void checkOption(QButtonGroup* group, int index) {
  if (QAbstractButton* b = group->button(index)) b->setChecked(true);
}

}  // namespace

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QMainWindow(parent), session_(session), ui_(std::make_unique<QtUi>(session, *this)) {
  setObjectName("frmMain");
  setWindowTitle(QString::fromUtf8("Ventaris ® Zephyrion"));
  createMenus();
  installStandardShortcuts(*this);
  createClientArea();
  connectDisplayControls();
  connectViewMenu();
  resize(1480, 860);
}

MainWindow::~MainWindow() = default;

// ----------------------------------------------------------------------------- menus

QMenu* MainWindow::addMenu(QMenu* parent, const QString& caption, const QString& name) {
  QMenu* menu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
  menu->setObjectName(name);
  menu->menuAction()->setObjectName(name);
  return menu;
}

QAction* MainWindow::addItem(QMenu* menu, const QString& caption, const QString& name,
                             std::function<void()> command) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  if (command) connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
  return action;
}

void MainWindow::setSwitched(Control c, QAction* action) { switchedActions_[static_cast<int>(c)] = action; }
void MainWindow::setSwitched(Control c, QWidget* widget) { switchedWidgets_[static_cast<int>(c)] = widget; }

void MainWindow::createMenus() {
  createFileMenu();
  addResultExports();
  createEditMenu();
  createViewMenu();
  createRunMenu();
  createHelpMenu();
}

void MainWindow::createFileMenu() {
  Session& s = session_;
  QMenu* file = addMenu(nullptr, "&File", "mnuFile");
  setSwitched(Control::MenuFile, file->menuAction());
  addItem(file, "Clear", "mnuClear", [this, &s] { CmdClear(s, *ui_); });

  QMenu* load = addMenu(file, "Load Model", "mnuLoad_");
  setSwitched(Control::LoadModel, load->menuAction());
  addItem(load, "STL Ascii", "mnuLoad_STLasc", [this, &s] { CmdLoadModel(s, *ui_, false); });
  addItem(load, "STL Binary", "mnuLoad_STLbin", [this, &s] { CmdLoadModel(s, *ui_, true); });
  load->addSeparator();
  addItem(load, "STL (Any Format)", "mnuLoad_STLany", [this, &s] { CmdLoadModelAnyFormat(s, *ui_); });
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
  file->addSeparator();
  setSwitched(Control::RunBatch, addItem(file, "Run Batch", "mnuBatch", [this] { runBatch(); }));
  file->addSeparator();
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
  const std::array<const char*, 7> axisCaptions{"Flip XY", "Flip YZ", "Flip ZX", "-", "Invert X", "Invert Y",
                                                "Invert Z"};
  for (int index = 1; index <= 7; ++index) {
    if (index == 4) {
      axes->addSeparator()->setObjectName("mnuAxes_4");
      continue;
    }
    addItem(axes, axisCaptions[index - 1], QString("mnuAxes_%1").arg(index),
            [this, &s, index] { CmdChangeAxes(s, *ui_, index); });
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
  addItem(edit, "Change Color", "mnuColor", [this, &s] { CmdChangeColor(s, *ui_); });
  addItem(edit, "Default Color", "mnuColorDefault", [this, &s] { CmdDefaultColor(s, *ui_); });
}

void MainWindow::createViewMenu() {
  QMenu* view = addMenu(nullptr, "&View", "mnuView");
  setSwitched(Control::MenuView, view->menuAction());
  const std::array<std::pair<const char*, const char*>, 7> presets{{{"Front View", "mnuViewFront"},
                                                                    {"Back View", "mnuViewBack"},
                                                                    {"Left View", "mnuViewLeft"},
                                                                    {"Right View", "mnuViewRight"},
                                                                    {"Top View", "mnuViewTop"},
                                                                    {"Bottom View", "mnuViewBottom"},
                                                                    {"Pictorial View", "mnuViewPictorial"}}};
  for (const auto& [caption, name] : presets) addItem(view, caption, name);
  view->addSeparator();
  addItem(view, "Reset Lighting", "mnuLight");
}

std::array<QAction*, 3> MainWindow::addChoiceMenu(QMenu* parent, const QString& caption, const QString& name,
                                                  Control control, const std::array<const char*, 3>& captions,
                                                  const std::function<void(int)>& choose) {
  QMenu* menu = addMenu(parent, caption, name);
  setSwitched(control, menu->menuAction());
  std::array<QAction*, 3> items{};
  for (int index = 1; index <= 3; ++index) {
    QAction* item = addItem(menu, captions[index - 1], name + QString::number(index), [choose, index] { choose(index); });
    item->setCheckable(true);
    item->setChecked(index == 2);  // Medium and CPU - Multi Core at design
    items[index - 1] = item;
  }
  return items;
}

void MainWindow::createRunMenu() {
  Session& s = session_;
  QMenu* run = addMenu(nullptr, "&Run", "mnuRun");
  setSwitched(Control::MenuRun, run->menuAction());

  stabilityItems_ = addChoiceMenu(run, "Stability", "mnuStable_", Control::Stability, {"Low", "Medium", "High"},
                                  [this, &s](int index) { ChooseStability(s, *ui_, index); });
  processorItems_ = addChoiceMenu(run, "Processor", "mnuCore_", Control::Processor,
                                  {"CPU - Single Core", "CPU - Multi Core", "GPU - CUDA Core"},
                                  [this, &s](int index) { ChooseProcessor(s, *ui_, index); });
  processorItems_[2]->setEnabled(false);  // until the GPU rule enables it

  run->addSeparator();
  setSwitched(Control::StartTest, addItem(run, "Start Test", "mnuStart"));
  connect(switchedAction(Control::StartTest), &QAction::triggered, this, &MainWindow::startTest);
  setSwitched(Control::StopTest, addItem(run, "Stop Test", "mnuStop", [this, &s] { StopTest(s, *ui_); }));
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
  client_ = new ClientArea(this, [this] { layoutClient(); });
  setCentralWidget(client_);

  viewport_ = view::createViewport(session_, client_);
  createScene();
  legend_ = new LegendPanel(session_, viewport_);
  stats_ = new StatsPanel(session_, viewport_);
  createControlStrip();
}

void MainWindow::createControlStrip() {
  strip_ = new QWidget(client_);
  strip_->setObjectName("picDialog");
  QFont small = strip_->font();
  small.setPointSizeF(8);
  strip_->setFont(small);

  setSwitched(Control::FrameTunnel, createTunnelFrame(strip_));
  createModelFrame(strip_);
  setSwitched(Control::FrameFlow, createFlowFrame(strip_));
  createLightingFrame(strip_);
  createGridFrame(strip_);

  log_ = new QPlainTextEdit(strip_);
  log_->setObjectName("rtfLog");
  log_->setReadOnly(true);
  historyPlot_ = new HistoryPlot(viewport_);
  historyPlot_->setHideWhenEmpty(true);
  log_->setGeometry(1200, 22, 256, 162);
}

LeaveLineEdit* MainWindow::settingsBox(QWidget* parent, const QString& name, SettingsBox box) {
  auto* edit = new LeaveLineEdit(parent);
  edit->setObjectName(name);
  edit->setText(QString::fromStdString(settingsBoxText(session_, box)));
  connect(edit, &LeaveLineEdit::left, this, [this, edit, box] {
    // Leaving a box because a running test disables its frame changes nothing.
    if (session_.uiState == UiState::Running) return;
    runCommand([this, edit, box] {
      edit->setText(QString::fromStdString(ValidateSettingsBox(session_, *ui_, box, edit->text().toStdString())));
    });
  });
  boxes_[static_cast<int>(box)] = edit;
  return edit;
}

QGroupBox* MainWindow::createTunnelFrame(QWidget* strip) {
  QGroupBox* box = frame(strip, "Tunnel", "frameTunnel", 16, 200);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(4, 4, 4, 6);
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(3);
  const std::array<std::tuple<const char*, const char*, SettingsBox>, 5> rows{{
      {"Flow Mach Number : ", "txtMach", SettingsBox::Mach},
      {"Static Pressure (hPa) : ", "txtPst", SettingsBox::Pressure},
      {"Static Temperature (K) : ", "txtTst", SettingsBox::Temperature},
      {"Gas Constant (J/kg-K) : ", "txtGas", SettingsBox::GasConstant},
      {"Specific Heats Ratio : ", "txtGam", SettingsBox::Gamma},
  }};
  int row = 0;
  for (const auto& [caption, name, which] : rows) {
    grid->addWidget(captionLabel(caption, box), row, 0);
    LeaveLineEdit* edit = settingsBox(box, name, which);
    edit->setFixedWidth(50);
    grid->addWidget(edit, row++, 1);
  }
  return box;
}

QGroupBox* MainWindow::createModelFrame(QWidget* strip) {
  QGroupBox* box = frame(strip, "Model", "frameModel", 232, 280);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(6, 4, 6, 6);
  grid->setVerticalSpacing(2);
  modelModes_ = new QButtonGroup(box);
  const std::array<const char*, 3> modes{"Wire Frame", "Facet Surface", "Solid Surface"};
  for (int i = 0; i < 3; ++i) grid->addWidget(option(modelModes_, box, modes[i], "optModel", i), i, 0);
  checkOption(modelModes_, 2);

  chkNormal_ = checkBox(box, "Facet Normals", "chkNormal", false);
  chkBack_ = checkBox(box, "Red Facet Back", "chkBack", true);
  chkColor_ = checkBox(box, "Random Colors", "chkColor", false);
  grid->addWidget(chkNormal_, 0, 1);
  grid->addWidget(chkBack_, 1, 1);
  grid->addWidget(chkColor_, 2, 1);

  transparencyLabel_ = captionLabel("Transparency", box);
  transparencyLabel_->setObjectName("lblMain_6");
  grid->addWidget(transparencyLabel_, 3, 0, 1, 2);
  sldTrans_ = new QSlider(Qt::Horizontal, box);
  sldTrans_->setObjectName("sldTrans");
  sldTrans_->setRange(0, 100);
  sldTrans_->setValue(0);
  grid->addWidget(sldTrans_, 4, 0, 1, 2);
  return box;
}

QGroupBox* MainWindow::createFlowFrame(QWidget* strip) {
  QGroupBox* box = frame(strip, "Flow", "frameFlow", 528, 280);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(6, 4, 6, 6);
  grid->setVerticalSpacing(1);
  grid->setHorizontalSpacing(4);

  propertyList_ = new QComboBox(box);
  propertyList_->setObjectName("cmbProperty");
  for (const char* choice : kPropertyChoices) propertyList_->addItem(choice);
  propertyList_->setCurrentIndex(0);
  grid->addWidget(propertyList_, 0, 0, 1, 3);

  grid->addWidget(captionLabel("Cut Position : ", box), 1, 0, 1, 3);
  cutAxes_ = new QButtonGroup(box);
  const std::array<const char*, 3> axes{"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) grid->addWidget(option(cutAxes_, box, axes[i], "optCut", i), 2, i);
  checkOption(cutAxes_, 2);

  chkNear_ = checkBox(box, "Near / Far", "chkNear", false);
  chkFar_ = checkBox(box, "", "chkFar", false);
  grid->addWidget(chkNear_, 3, 0, 1, 2);
  grid->addWidget(chkFar_, 3, 2);
  chkStream_ = checkBox(box, "Stream Particles : ", "chkStream", false);
  grid->addWidget(chkStream_, 4, 0, 1, 3);
  grid->addWidget(captionLabel("Diameter (gu) : ", box), 5, 0, 1, 2);
  LeaveLineEdit* diameter = settingsBox(box, "txtDia", SettingsBox::ParticleDiameter);
  diameter->setFixedWidth(36);
  grid->addWidget(diameter, 5, 2);

  cutBar_ = new QScrollBar(Qt::Vertical, box);
  cutBar_->setObjectName("vsbCut");
  cutBar_->setRange(1, 250);
  cutBar_->setPageStep(25);
  cutBar_->setValue(126);
  grid->addWidget(cutBar_, 0, 3, 6, 1);

  runTimeBox_ = new QLineEdit(box);
  runTimeBox_->setObjectName("txtRun");
  runTimeBox_->setEnabled(false);  // display only
  runTimeBox_->setText(QString::fromStdString(runTimeText(session_)));
  grid->addWidget(captionLabel("Run Time (s) : ", box), 0, 4);
  grid->addWidget(runTimeBox_, 1, 4);
  grid->addWidget(captionLabel("Time Step (ms) : ", box), 2, 4);
  grid->addWidget(settingsBox(box, "txtStep", SettingsBox::TimeStep), 3, 4);
  grid->addWidget(captionLabel("Stop Time (s) : ", box), 4, 4);
  grid->addWidget(settingsBox(box, "txtStop", SettingsBox::StopTime), 5, 4);
  grid->setColumnStretch(4, 1);
  return box;
}

QGroupBox* MainWindow::createLightingFrame(QWidget* strip) {
  QGroupBox* box = frame(strip, "Lighting", "frameLight", 824, 280);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(6, 4, 6, 6);
  grid->setVerticalSpacing(3);

  grid->addWidget(captionLabel("Intensity :", box), 0, 0);
  sldLumen_ = new QSlider(Qt::Horizontal, box);
  sldLumen_->setObjectName("sldLumen");
  sldLumen_->setRange(0, 100);
  sldLumen_->setValue(50);
  grid->addWidget(sldLumen_, 0, 1, 1, 2);

  grid->addWidget(captionLabel("Light Position :", box), 1, 0, 1, 3);
  const std::array<const char*, 3> axes{"X :", "Y :", "Z :"};
  const std::array<int, 3> start{-1000, 0, 1000};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(captionLabel(axes[i], box), i + 2, 0, Qt::AlignRight);
    lightBars_[i] = new QScrollBar(Qt::Horizontal, box);
    lightBars_[i]->setObjectName(QString("hsbLight_%1").arg(i));
    lightBars_[i]->setRange(-1000, 1000);
    lightBars_[i]->setPageStep(10);
    lightBars_[i]->setValue(start[i]);
    grid->addWidget(lightBars_[i], i + 2, 1);
    lightBoxes_[i] = new LeaveLineEdit(box);
    lightBoxes_[i]->setObjectName(QString("txtLight_%1").arg(i));
    lightBoxes_[i]->setFixedWidth(46);
    lightBoxes_[i]->setText(QString::number(start[i]));
    grid->addWidget(lightBoxes_[i], i + 2, 2);
  }
  grid->setColumnStretch(1, 1);
  return box;
}

QGroupBox* MainWindow::createGridFrame(QWidget* strip) {
  QGroupBox* box = frame(strip, "Grid", "frameGrid", 1120, 64);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(4, 2, 2, 2);
  column->setSpacing(0);
  chkGrid_ = checkBox(box, "On", "chkGrid", true);
  column->addWidget(chkGrid_);
  gridPlanes_ = new QButtonGroup(box);
  const std::array<const char*, 3> planes{"XY", "YZ", "ZX"};
  for (int i = 0; i < 3; ++i) column->addWidget(option(gridPlanes_, box, planes[i], "optGrid", i));
  checkOption(gridPlanes_, 0);
  column->addWidget(new AxisCross(box), 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

void MainWindow::layoutClient() {
  if (isMinimized()) return;
  const int w = client_->width(), h = client_->height();
  const int viewHeight = std::max(0, h - kStripHeight);
  viewport_->setGeometry(0, 0, w, viewHeight);
  strip_->setGeometry(0, h - kStripHeight, w, kStripHeight);
  legend_->setGeometry(0, 0, LegendPanel::kWidth, viewHeight);
  stats_->setGeometry(w - StatsPanel::kWidth, 0, StatsPanel::kWidth, viewHeight);
  log_->setGeometry(log_->x(), log_->y(), std::max(0, strip_->width() - log_->x() - 20), log_->height());
  // The history plot sits in the view's bottom right corner, just above the log.
  historyPlot_->setGeometry(std::max(0, w - StatsPanel::kWidth - 330), std::max(0, viewHeight - 170), 320, 166);
}

// ----------------------------------------------------------------------------- updates from the session

void MainWindow::showLog(const QString& text, bool replaced) {
  if (replaced) {
    log_->setPlainText(text);
  } else {
    QTextCursor end = log_->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(text);
  }
  log_->moveCursor(QTextCursor::End);
  log_->ensureCursorVisible();
  historyPlot_->setHistory(session_.history);
}

void MainWindow::onNotice(Notice what) {
  switch (what) {
    case Notice::UiState:
      applyUiState();
      refreshExportItem();
      refreshResultExports();
      break;
    case Notice::TunnelBoxes: refreshTunnelBoxes(); break;
    case Notice::RunTimeBox: runTimeBox_->setText(QString::fromStdString(runTimeText(session_))); break;
    case Notice::Legend: legend_->refresh(); break;
    case Notice::Stats:
      stats_->refresh();
      historyPlot_->setHistory(session_.history);
      break;
    case Notice::DisplayControls:
      refreshDisplayControls();
      onSceneNotice(what);
      break;
    case Notice::ProcessorMenu: refreshRunMenu(); break;
    case Notice::ModelList:
    case Notice::CutPlaneList:
    case Notice::ParticleList:
    case Notice::GridList:
    case Notice::GroundList:
    case Notice::Lighting: onSceneNotice(what); break;
    case Notice::Redraw: viewport_->update(); break;
  }
}

void MainWindow::applyUiState() {
  const UiStateRow row = uiStateRow(ShownUiState(session_));
  for (int c = 0; c < static_cast<int>(Control::Count); ++c) {
    if (row.controls[c] == Switch::Keep) continue;
    const bool on = row.controls[c] == Switch::Enable;
    if (switchedActions_[c]) switchedActions_[c]->setEnabled(on);
    if (switchedWidgets_[c]) switchedWidgets_[c]->setEnabled(on);
  }
  if (!row.normalCaption.empty()) chkNormal_->setText(QString::fromStdString(row.normalCaption));
  if (!row.backCaption.empty()) chkBack_->setText(QString::fromStdString(row.backCaption));
  if (!row.colorCaption.empty()) chkColor_->setText(QString::fromStdString(row.colorCaption));
  if (!row.transparencyCaption.empty()) transparencyLabel_->setText(QString::fromStdString(row.transparencyCaption));
  refreshRunMenu();
}

void MainWindow::refreshRunMenu() {
  for (int i = 0; i < 3; ++i) {
    stabilityItems_[i]->setChecked(session_.settings.stability == i + 1);
    processorItems_[i]->setChecked(static_cast<int>(session_.settings.processor) == i + 1);
  }
  processorItems_[2]->setEnabled(session_.gpuMenuEnabled);
}

void MainWindow::refreshTunnelBoxes() {
  for (SettingsBox box : {SettingsBox::Mach, SettingsBox::Pressure, SettingsBox::Temperature, SettingsBox::GasConstant,
                          SettingsBox::Gamma, SettingsBox::TimeStep, SettingsBox::StopTime})
    boxes_[static_cast<int>(box)]->setText(QString::fromStdString(settingsBoxText(session_, box)));
  runTimeBox_->setText(QString::fromStdString(runTimeText(session_)));
}

void MainWindow::refreshDisplayControls() {
  const DisplaySettings& d = session_.display;
  const ModelValues& mv = session_.modelValues;
  // The controls mirror the session; their own handlers must not run again.
  std::vector<std::unique_ptr<QSignalBlocker>> quiet;
  for (QObject* o : std::initializer_list<QObject*>{chkNormal_, chkBack_, chkColor_, sldTrans_, sldLumen_,
                                                    propertyList_, cutBar_, chkNear_, chkFar_, chkStream_, chkGrid_,
                                                    modelModes_, cutAxes_, gridPlanes_, lightBars_[0], lightBars_[1],
                                                    lightBars_[2], boxes_[static_cast<int>(SettingsBox::ParticleDiameter)]})
    quiet.push_back(std::make_unique<QSignalBlocker>(o));

  checkOption(modelModes_, d.modelMode);
  chkNormal_->setChecked(d.showNormals);
  chkBack_->setChecked(d.twoSidedLighting || d.badCellsBlack);
  chkColor_->setChecked(d.colorFacets);
  sldTrans_->setValue(static_cast<int>(std::lround((1.0 - mv.opacity) * 100)));
  sldLumen_->setValue(static_cast<int>(std::lround(d.ambientLevel * 100)));
  for (int i = 0; i < 3; ++i) {
    lightBars_[i]->setValue(d.lightPosition[i]);
    lightBoxes_[i]->setText(QString::number(d.lightPosition[i]));
  }
  propertyList_->setCurrentIndex(d.shownProperty);
  checkOption(cutAxes_, d.cutAxis);
  cutBar_->setValue(251 - static_cast<int>(std::lround(d.cutPosition)));
  chkNear_->setChecked(d.showFine);
  chkFar_->setChecked(d.showCoarse);
  chkStream_->setChecked(d.showParticles);
  boxes_[static_cast<int>(SettingsBox::ParticleDiameter)]->setText(
      QString::fromStdString(settingsBoxText(session_, SettingsBox::ParticleDiameter)));
  chkGrid_->setChecked(d.gridOn);
  checkOption(gridPlanes_, d.gridPlane);
}

// ----------------------------------------------------------------------------- commands and lifecycle

void MainWindow::runCommand(const std::function<void()>& command) {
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
  if (!solvers_.cpu) solvers_ = DefaultSolverBinding();
  runCommand([this] { StartTest(session_, *ui_, solvers_); });
}

void MainWindow::runBatch() {
  if (!solvers_.cpu) solvers_ = DefaultSolverBinding();
  BatchSelection selection(session_, *ui_, PrepareBatchDialog(session_, *ui_));
  BatchDialog dialog(selection, this);
  if (dialog.exec() != QDialog::Accepted || !dialog.plan()) return;
  const BatchPlan plan = *dialog.plan();
  ShowBatchOutputWarning(session_, *ui_);
  RunBatch(session_, *ui_, plan, solvers_);
}

void MainWindow::startup() {
  if (started_) return;
  started_ = true;
  runCommand([this] { Startup(session_, *ui_); });
  if (startupFollowUp_) runCommand(startupFollowUp_);
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Start-up runs once the window is on the screen, so its log lines are seen.
  if (!started_) QTimer::singleShot(0, this, &MainWindow::startup);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (closeConfirmed_) {
    e->accept();
    return;
  }
  if (closePending_ || !ClosingQuery(session_, *ui_)) {
    e->ignore();
    return;
  }
  if (commandDepth_ > 0) {
    // A command (a test above all) is still at work on the session: stop the
    // test and close once the command has returned.
    closePending_ = true;
    if (session_.uiState == UiState::Running) StopTest(session_, *ui_);
    e->ignore();
    return;
  }
  e->accept();
}

}  // namespace zpr::shell
