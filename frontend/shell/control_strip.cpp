/*
 * Builds the strip of controls: five frames in a row that can scroll sideways, with the log at
 * their right. The create methods run once, from the constructor, and record the widgets in
 * boxes_, display_, runTimeBox_ and log_, which the show methods rely on later. Session values
 * flow inwards through showSettings(), showRunTime() and showDisplay(); a settings box that is
 * left reports outwards with settingsBoxLeft. The strip's wanted size depends on the frames'
 * width, its own current width and heightLimit_, so a change in one of these calls
 * updateGeometry() to make the parent layout ask sizeHint() again.
 */
#include "shell/control_strip.h"

#include <cmath>
#include <memory>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "app/control_rules.h"
#include "shell/line_edit.h"

namespace zpr::shell {

namespace {

// Pixels between the frames and around them; the log keeps more room on the right.
constexpr int kGap = 16, kRightMargin = 20;
// The log never gets narrower than this, however narrow the window.
constexpr int kLogMinimumWidth = 160;
// The log's top edge is level with the frames' borders below their captions.
constexpr int kLogTopOffset = 6;

// The small axis cross of the Grid frame with its labels lblX, lblY, lblZ. It is
// drawn for labels 12 x 16 pixels and grows with labels that need more room.
class AxisCross : public QWidget {
 public:
  // Works in two passes, because the scale depends on the largest label: the first creates the
  // labels and finds their common cell, the second places them. If a label needs 18 x 20, the
  // scale is max(18 / 12, 20 / 16) = 1.5, the widget becomes 75 x 81 and the Y label moves from
  // (38, 36) to (57, 54).
  explicit AxisCross(QWidget* parent) : QWidget(parent) {
    setObjectName("picAxes");
    const std::array<std::pair<const char*, QPoint>, 3> labels{
        {{"X", QPoint(2, 36)}, {"Y", QPoint(38, 36)}, {"Z", QPoint(20, 0)}}};
    // Starting from the design cell keeps the scale at 1 or more, so small fonts do not shrink the
    // cross.
    QSize cell(12, 16);
    for (int i = 0; i < 3; ++i) {
      labels_[i] = new QLabel(labels[i].first, this);
      labels_[i]->setObjectName(QString("lbl") + labels[i].first);
      labels_[i]->setAlignment(Qt::AlignCenter);
      cell = cell.expandedTo(labels_[i]->sizeHint());
    }
    // One factor serves both directions, so the cross keeps its proportions.
    scale_ = std::max(cell.width() / 12.0, cell.height() / 16.0);
    for (int i = 0; i < 3; ++i) {
      const QPoint at = labels[i].second * scale_;
      labels_[i]->setGeometry(QRect(at, cell));
    }
    setFixedSize(QSize(50, 54) * scale_);
  }

  // The label belongs to the cross and lives as long as it does; axis must be 0, 1 or 2.
  QLabel* label(int axis) const { return labels_[axis]; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on the coordinates are in the 50 x 54 design units, whatever the real size.
    p.scale(scale_, scale_);
    // The painter's scale also widens pens; dividing by it keeps the lines about one pixel wide.
    p.setPen(QPen(palette().windowText(), 1 / scale_));
    const QPointF origin(25, 32);
    p.drawLine(origin, QPointF(10, 42));  // x towards the viewer, to the lower left
    p.drawLine(origin, QPointF(40, 42));  // y to the right
    p.drawLine(origin, QPointF(25, 16));  // z up
  }

 private:
  std::array<QLabel*, 3> labels_{};
  double scale_ = 1;
};

// The log box: it asks for no more than its least width, so that the frames
// beside it get theirs first and the log takes whatever is left.
class LogBox : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  // The width follows setMinimumWidth(), which createLog() calls; the height is the base class's
  // own wish.
  QSize sizeHint() const override { return {minimumWidth(), QPlainTextEdit::sizeHint().height()}; }
};

QLabel* captionLabel(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// An option button named NAME_value whose id in `group` is the value of its choice.
template <typename Choice>
QRadioButton* option(QButtonGroup* group, QWidget* parent, const QString& caption, const QString& name, Choice choice) {
  // The id must not be -1, which QButtonGroup takes as a request to number the button itself;
  // checkOption() would then not find it by its choice.
  const int id = static_cast<int>(choice);
  auto* button = new QRadioButton(caption, parent);
  button->setObjectName(QString("%1_%2").arg(name).arg(id));
  group->addButton(button, id);
  return button;
}

QCheckBox* checkBox(QWidget* parent, const QString& caption, const QString& name, bool checked) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(checked);
  return box;
}

// Checks the option whose id is `choice` (an option's id is its choice's value).
template <typename Choice>
void checkOption(QButtonGroup* group, Choice choice) {
  // A choice without a button gives null here, and the option checked before stays checked.
  if (QAbstractButton* b = group->button(static_cast<int>(choice))) b->setChecked(true);
}

// A short box: its design width, or wider where its font needs room for `widest`.
void fitWidth(QLineEdit* edit, int designWidth, const char* widest) {
  constexpr int kPadding = 8;  // frame and text margins
  // With a design width of 50, a sample text 48 pixels wide gives 56, while one of 30 pixels
  // leaves the box at 50. The edit must already have its final font, since that is what is
  // measured.
  edit->setFixedWidth(std::max(designWidth, edit->fontMetrics().horizontalAdvance(widest) + kPadding));
}

// The range has to be set before the value, because setValue() clamps to the range in force. With
// Qt's default of 0 to 99, a start of -1000 would end up as 0.
QScrollBar* scrollBar(QWidget* parent, Qt::Orientation orientation, const QString& name, int low, int high, int page,
                      int value) {
  auto* bar = new QScrollBar(orientation, parent);
  bar->setObjectName(name);
  bar->setRange(low, high);
  bar->setPageStep(page);
  bar->setValue(value);
  return bar;
}

QSlider* slider(QWidget* parent, const QString& name, int value) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(name);
  // Qt's default maximum is 99, so the full 0 to 100 has to be asked for.
  s->setRange(0, 100);
  s->setValue(value);
  return s;
}

}  // namespace

// The session is read to fill the boxes and is not kept. The order matters: the font comes before
// the children that inherit it, row_ before the frames created in it, and the frames before their
// total width is measured.
ControlStrip::ControlStrip(const Session& session, QWidget* parent) : QWidget(parent) {
  setObjectName("picDialog");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Five frames side by side: their text is a point smaller than the menus'.
  QFont small = font();
  // Six points is the floor: 10 becomes 9, but 6.5 becomes 6.
  small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
  setFont(small);
  // The frames scroll sideways where the window is too narrow for them; the log
  // stays in sight at the right.
  frames_ = new QScrollArea(this);
  frames_->setObjectName("stripFrames");
  frames_->setFrameShape(QFrame::NoFrame);
  // The row grows with the scroll area but not below its own minimum size, and from there on the
  // scroll bars appear.
  frames_->setWidgetResizable(true);
  frames_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  frames_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  row_ = new QWidget(this);  // the strip's font from the start: the frames measure their captions in it
  auto* layout = new QHBoxLayout(row_);
  // There is no right margin, because the log column brings its own gap on that side.
  layout->setContentsMargins(kGap, kGap, 0, kGap);
  layout->setSpacing(kGap);
  // Creation order is the tab order: Tunnel, Model, Flow, Lighting, Grid, log.
  const std::array<std::pair<QGroupBox*, int>, 5> frames{{{tunnelFrame_ = createTunnelFrame(session), 200},
                                                          {createModelFrame(), 280},
                                                          {flowFrame_ = createFlowFrame(session), 280},
                                                          {createLightingFrame(), 280},
                                                          {createGridFrame(), 64}}};
  // A braced list is evaluated from left to right, so the frames were created in the order written
  // above, and they are laid out in the same order.
  for (const auto& [box, designWidth] : frames) {
    // The design width, or wider where the font needs it; never narrower.
    box->setFixedWidth(std::max(designWidth, box->minimumSizeHint().width()));
    layout->addWidget(box);
  }
  // The scroll area takes ownership of row_ here. The row already has its layout, which a widget
  // needs before it is handed over if it is to show properly.
  frames_->setWidget(row_);
  // The frames take the width they need and no more; the log what is left.
  frames_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this cap the frames, which have the stretch, would keep taking the extra width of a
  // wide window instead of leaving it to the log.
  frames_->setMaximumWidth(framesWidth());

  auto* strip = new QHBoxLayout(this);
  strip->setContentsMargins(0, 0, kRightMargin, 0);
  strip->setSpacing(0);
  strip->addWidget(frames_, 1);
  createLog();
  auto* logColumn = new QVBoxLayout;
  logColumn->setContentsMargins(kGap, kGap + kLogTopOffset, 0, kGap);
  logColumn->addWidget(log_);
  strip->addLayout(logColumn);
}

// row_ must exist already, since it becomes the frame's parent.
QGroupBox* ControlStrip::frame(const QString& caption, const QString& name) {
  auto* box = new QGroupBox(caption, row_);
  box->setObjectName(name);
  return box;
}

// The box is filed in boxes_ under its Setting's value, so a second box for the same Setting would
// replace the first there. The signal tells which box was left but does not carry its text.
LeaveLineEdit* ControlStrip::createSettingsBox(QWidget* parent, const QString& name, Setting box, const Session& s) {
  auto* edit = new LeaveLineEdit(parent);
  edit->setObjectName(name);
  edit->setText(QString::fromStdString(settingsBoxText(s, box)));
  // box is captured by value, because the parameter is gone by the time the signal arrives.
  connect(edit, &LeaveLineEdit::left, this, [this, box] { emit settingsBoxLeft(box); });
  boxes_[static_cast<int>(box)] = edit;
  return edit;
}

QGroupBox* ControlStrip::createTunnelFrame(const Session& s) {
  QGroupBox* box = frame("Tunnel", "frameTunnel");
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(4, 4, 4, 6);
  grid->setHorizontalSpacing(1);
  grid->setVerticalSpacing(3);
  const std::array<std::tuple<const char*, const char*, Setting>, 5> rows{{
      {"Flow Mach Number : ", "txtMach", Setting::Mach},
      {"Static Pressure (hPa) : ", "txtPst", Setting::Pressure},
      {"Static Temperature (K) : ", "txtTst", Setting::Temperature},
      {"Gas Constant (J/kg-K) : ", "txtGas", Setting::GasConstant},
      {"Specific Heats Ratio : ", "txtGam", Setting::Gamma},
  }};
  int row = 0;
  for (const auto& [caption, name, which] : rows) {
    grid->addWidget(captionLabel(caption, box), row, 0);
    LeaveLineEdit* edit = createSettingsBox(box, name, which, s);
    // One sample text for all five rows gives boxes of equal width.
    fitWidth(edit, 50, "1013.3");
    grid->addWidget(edit, row++, 1);
  }
  return box;
}

QGroupBox* ControlStrip::createModelFrame() {
  QGroupBox* box = frame("Model", "frameModel");
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(6, 4, 6, 6);
  grid->setVerticalSpacing(2);
  DisplayControls& d = display_;
  d.modelModes = new QButtonGroup(box);
  const std::array<std::pair<const char*, ModelMode>, 3> modes{{{"Wire Frame", ModelMode::WireFrame},
                                                                {"Facet Surface", ModelMode::FacetSurface},
                                                                {"Solid Surface", ModelMode::SolidSurface}}};
  int row = 0;
  for (const auto& [caption, mode] : modes)
    grid->addWidget(option(d.modelModes, box, caption, "optModel", mode), row++, 0);
  // The options start from the default DisplaySettings; showDisplay() puts the session's values in
  // later.
  checkOption(d.modelModes, DisplaySettings{}.modelMode);

  d.normals = checkBox(box, "Facet Normals", "chkNormal", false);
  d.back = checkBox(box, "Red Facet Back", "chkBack", true);
  d.colors = checkBox(box, "Random Colors", "chkColor", false);
  grid->addWidget(d.normals, 0, 1);
  grid->addWidget(d.back, 1, 1);
  grid->addWidget(d.colors, 2, 1);

  // Kept in display_, unlike the other labels of this frame, because showCaptions() can change its
  // text.
  d.transparencyLabel = captionLabel("Transparency", box);
  d.transparencyLabel->setObjectName("lblMain_6");
  grid->addWidget(d.transparencyLabel, 3, 0, 1, 2);
  d.transparency = slider(box, "sldTrans", 0);
  grid->addWidget(d.transparency, 4, 0, 1, 2);
  return box;
}

QGroupBox* ControlStrip::createFlowFrame(const Session& s) {
  QGroupBox* box = frame("Flow", "frameFlow");
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(6, 4, 6, 6);
  grid->setVerticalSpacing(1);
  grid->setHorizontalSpacing(4);
  DisplayControls& d = display_;

  d.property = new QComboBox(box);
  d.property->setObjectName("cmbProperty");
  for (const char* choice : kPropertyChoices) d.property->addItem(choice);
  // The index in kPropertyChoices is what showDisplay() selects by, so the order of that list has
  // to agree with the values of shownProperty.
  d.property->setCurrentIndex(0);
  grid->addWidget(d.property, 0, 0, 1, 3);

  grid->addWidget(captionLabel("Cut Position : ", box), 1, 0, 1, 3);
  d.cutAxes = new QButtonGroup(box);
  const std::array<std::pair<const char*, CutAxis>, 3> axes{{{"X", CutAxis::X}, {"Y", CutAxis::Y}, {"Z", CutAxis::Z}}};
  int column = 0;
  for (const auto& [caption, axis] : axes)
    grid->addWidget(option(d.cutAxes, box, caption, "optCut", axis), 2, column++);
  checkOption(d.cutAxes, DisplaySettings{}.cutAxis);

  d.nearCells = checkBox(box, "Near / Far", "chkNear", false);
  // This box has no caption of its own: "Near / Far" on the box to its left names both.
  d.farCells = checkBox(box, "", "chkFar", false);
  grid->addWidget(d.nearCells, 3, 0, 1, 2);
  grid->addWidget(d.farCells, 3, 2);
  d.particles = checkBox(box, "Stream Particles : ", "chkStream", false);
  grid->addWidget(d.particles, 4, 0, 1, 3);
  grid->addWidget(captionLabel("Diameter (gu) : ", box), 5, 0, 1, 2);
  LeaveLineEdit* diameter = createSettingsBox(box, "txtDia", Setting::ParticleDiameter, s);
  fitWidth(diameter, 36, "10.0");
  grid->addWidget(diameter, 5, 2);

  d.cutBar = scrollBar(box, Qt::Vertical, "vsbCut", view::kCutBarLow, view::kCutBarHigh, 25, view::kCutBarMiddle);
  // The bar stands in column 3 beside rows 0 to 5, between the cut controls and the time boxes.
  grid->addWidget(d.cutBar, 0, 3, 6, 1);

  runTimeBox_ = new QLineEdit(box);
  runTimeBox_->setObjectName("txtRun");
  runTimeBox_->setEnabled(false);  // display only
  runTimeBox_->setText(QString::fromStdString(runTimeText(s)));
  grid->addWidget(captionLabel("Run Time (s) : ", box), 0, 4);
  grid->addWidget(runTimeBox_, 1, 4);
  grid->addWidget(captionLabel("Time Step (ms) : ", box), 2, 4);
  grid->addWidget(createSettingsBox(box, "txtStep", Setting::TimeStep, s), 3, 4);
  grid->addWidget(captionLabel("Stop Time (s) : ", box), 4, 4);
  grid->addWidget(createSettingsBox(box, "txtStop", Setting::StopTime, s), 5, 4);
  grid->setColumnStretch(4, 1);
  return box;
}

// For axis i the bar and the box share row i + 2 and start from the same number, so X sits in row
// 2 at -1000 and Z in row 4 at 1000.
QGroupBox* ControlStrip::createLightingFrame() {
  QGroupBox* box = frame("Lighting", "frameLight");
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(6, 4, 6, 6);
  grid->setVerticalSpacing(3);
  DisplayControls& d = display_;

  grid->addWidget(captionLabel("Intensity :", box), 0, 0);
  d.intensity = slider(box, "sldLumen", 50);
  grid->addWidget(d.intensity, 0, 1, 1, 2);

  grid->addWidget(captionLabel("Light Position :", box), 1, 0, 1, 3);
  const std::array<const char*, 3> axes{"X :", "Y :", "Z :"};
  const std::array<int, 3> start{-1000, 0, 1000};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(captionLabel(axes[i], box), i + 2, 0, Qt::AlignRight);
    d.lightBars[i] = scrollBar(box, Qt::Horizontal, QString("hsbLight_%1").arg(i), -1000, 1000, 10, start[i]);
    grid->addWidget(d.lightBars[i], i + 2, 1);
    d.lightBoxes[i] = new LeaveLineEdit(box);
    d.lightBoxes[i]->setObjectName(QString("txtLight_%1").arg(i));
    // "-1000" is the longest text the bar's range can produce.
    fitWidth(d.lightBoxes[i], 46, "-1000");
    d.lightBoxes[i]->setText(QString::number(start[i]));
    grid->addWidget(d.lightBoxes[i], i + 2, 2);
  }
  grid->setColumnStretch(1, 1);
  return box;
}

QGroupBox* ControlStrip::createGridFrame() {
  QGroupBox* box = frame("Grid", "frameGrid");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(4, 2, 2, 2);
  column->setSpacing(0);
  DisplayControls& d = display_;
  d.grid = checkBox(box, "On", "chkGrid", true);
  column->addWidget(d.grid);
  d.gridPlanes = new QButtonGroup(box);
  const std::array<std::pair<const char*, GridPlane>, 3> planes{
      {{"XY", GridPlane::XY}, {"YZ", GridPlane::YZ}, {"ZX", GridPlane::ZX}}};
  for (const auto& [caption, plane] : planes) column->addWidget(option(d.gridPlanes, box, caption, "optGrid", plane));
  checkOption(d.gridPlanes, DisplaySettings{}.gridPlane);
  auto* cross = new AxisCross(box);
  // The cross's labels are handed out through display_ by axis number, 0 for X to 2 for Z.
  for (int axis = 0; axis < 3; ++axis) d.axisLabels[axis] = cross->label(axis);
  column->addWidget(cross, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

// Called after the frames are built, which puts the log last in the tab order.
void ControlStrip::createLog() {
  log_ = new LogBox(this);
  log_->setObjectName("rtfLog");
  // This stops the user's typing; showLog() can still insert text through a cursor.
  log_->setReadOnly(true);
  // The frames set the strip's height; the log takes what is left beside them.
  log_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  log_->setMinimumWidth(kLogMinimumWidth);
}

// ----------------------------------------------------------------------------- showing the session

void ControlStrip::showSettings(const Session& s) {
  // The particle diameter is missing from this list because showDisplay() writes it together with
  // the other Flow controls.
  for (Setting box : {Setting::Mach, Setting::Pressure, Setting::Temperature, Setting::GasConstant, Setting::Gamma,
                      Setting::TimeStep, Setting::StopTime})
    settingsBox(box)->setText(QString::fromStdString(settingsBoxText(s, box)));
  showRunTime(s);
}

void ControlStrip::showRunTime(const Session& s) { runTimeBox_->setText(QString::fromStdString(runTimeText(s))); }

void ControlStrip::showDisplay(const Session& s) {
  const DisplaySettings& ds = s.display;
  const ModelValues& mv = s.modelValues;
  DisplayControls& d = display_;
  LeaveLineEdit* diameter = settingsBox(Setting::ParticleDiameter);
  // The controls mirror the session; their own handlers must not run again.
  std::vector<std::unique_ptr<QSignalBlocker>> quiet;
  // The button groups are blocked as well as the single controls, since a group sends signals of
  // its own when an option changes. The blockers live until the method returns and then restore
  // the previous state, so the updates below must stay in this scope.
  for (QObject* o : std::initializer_list<QObject*>{d.normals, d.back, d.colors, d.transparency, d.intensity,
                                                    d.property, d.cutBar, d.nearCells, d.farCells, d.particles,
                                                    d.grid, d.modelModes, d.cutAxes, d.gridPlanes, d.lightBars[0],
                                                    d.lightBars[1], d.lightBars[2], diameter})
    quiet.push_back(std::make_unique<QSignalBlocker>(o));

  checkOption(d.modelModes, ds.modelMode);
  d.normals->setChecked(ds.showNormals);
  // One check box stands for two settings and is checked if either of them is on.
  d.back->setChecked(ds.twoSidedLighting || ds.badCellsBlack);
  d.colors->setChecked(ds.colorFacets);
  d.transparency->setValue(view::transparencyOfOpacity(mv.opacity));
  // Rounding matters because a product such as 0.29 * 100 can land just below 29 and would be cut
  // to 28.
  d.intensity->setValue(static_cast<int>(std::lround(ds.ambientLevel * 100)));
  for (int i = 0; i < 3; ++i) {
    // The bar clamps to its range while the box shows the stored number: 1500 puts the bar at 1000
    // and "1500" in the box.
    d.lightBars[i]->setValue(ds.lightPosition[i]);
    d.lightBoxes[i]->setText(QString::number(ds.lightPosition[i]));
  }
  d.property->setCurrentIndex(ds.shownProperty);
  checkOption(d.cutAxes, ds.cutAxis);
  d.cutBar->setValue(view::cutBarValue(ds.cutPosition));
  // The Near box shows showFine and the Far box showCoarse.
  d.nearCells->setChecked(ds.showFine);
  d.farCells->setChecked(ds.showCoarse);
  d.particles->setChecked(ds.showParticles);
  diameter->setText(QString::fromStdString(settingsBoxText(s, Setting::ParticleDiameter)));
  d.grid->setChecked(ds.gridOn);
  checkOption(d.gridPlanes, ds.gridPlane);
}

// An empty caption in the row means that the control keeps the text it has.
void ControlStrip::showCaptions(const UiStateRow& row) {
  // A generic lambda, because check boxes and labels have no common base class with setText().
  const auto set = [](auto* widget, const std::string& caption) {
    if (!caption.empty()) widget->setText(QString::fromStdString(caption));
  };
  set(display_.normals, row.normalCaption);
  set(display_.back, row.backCaption);
  set(display_.colors, row.colorCaption);
  set(display_.transparencyLabel, row.transparencyCaption);
}

// With replaced set, text is the whole log; otherwise it is the part to add. insertText() starts
// no new line by itself, so an added part must bring its own line breaks.
void ControlStrip::showLog(const QString& text, bool replaced) {
  if (replaced) {
    log_->setPlainText(text);
  } else {
    // textCursor() returns a copy, so moving it leaves the visible cursor and the user's selection
    // alone during the insertion.
    QTextCursor end = log_->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(text);
  }
  // Moving the box's own cursor to the end drops a selection and lets the view follow the newest
  // text.
  log_->moveCursor(QTextCursor::End);
  log_->ensureCursorVisible();
}

// ----------------------------------------------------------------------------- geometry

int ControlStrip::framesWidth() const { return row_->minimumSizeHint().width(); }

// The wanted height depends on the present width, because a scroll bar under the frames needs room
// too. The height limit is applied last and so wins even over kMinimumHeight.
QSize ControlStrip::sizeHint() const {
  // The frames' height, and a scroll bar's under them where they do not fit beside the log.
  int height = std::max(kMinimumHeight, row_->minimumSizeHint().height());
  // What the frames may use once the log has its least width: a strip 1000 pixels wide leaves 1000
  // - 20 - 16 - 160 = 804.
  const int room = width() - kRightMargin - kGap - kLogMinimumWidth;
  // The second test catches frames that the layout has given less width than they need, even
  // though the room would do.
  if (framesWidth() > room || framesWidth() > frames_->width())
    height += frames_->horizontalScrollBar()->sizeHint().height();
  return QSize(framesWidth() + kGap + kLogMinimumWidth + kRightMargin, std::min(height, heightLimit_));
}

// The frames scroll: a narrow or low window shows a part of them.
QSize ControlStrip::minimumSizeHint() const {
  // The least width is 160 + 16 + 20 + 32 = 228 pixels, however wide the frames are.
  return QSize(kLogMinimumWidth + kGap + kRightMargin + 2 * kGap, std::min(kMinimumHeight, heightLimit_));
}

void ControlStrip::setHeightLimit(int pixels) {
  // An unchanged limit returns early, so repeated calls do not start new layout passes.
  if (pixels == heightLimit_) return;
  heightLimit_ = pixels;
  updateGeometry();
}

bool ControlStrip::event(QEvent* e) {
  // The row's wish changed (a font, a caption): ask the window again.
  if (e->type() == QEvent::LayoutRequest) {
    // A visible vertical scroll bar takes its width from the frames' view. Adding that width to
    // the cap keeps it from forcing a horizontal bar as well.
    frames_->setMaximumWidth(framesWidth() + (frames_->verticalScrollBar()->isVisible()
                                                  ? frames_->verticalScrollBar()->sizeHint().width()
                                                  : 0));
    updateGeometry();
  }
  // The event is still passed on, so that QWidget's normal handling is kept.
  return QWidget::event(e);
}

void ControlStrip::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  updateGeometry();  // a scroll bar under the frames comes or goes with the width
}

}  // namespace zpr::shell
