/*
 * Builds two modal dialogs and a clock window from Qt controls and passes the user's input on to
 * the core. The dialogs keep references to state owned elsewhere, which must outlive them. An
 * edited box or a moved slider goes to a core function, and the boxes or labels are then filled
 * again from the state, so the user sees what the core holds rather than what was typed. The clock
 * window holds no state and shows the texts it is given.
 */
#include "shell/dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zpr::shell {

namespace {
// CustomizeWindowHint drops the default title bar buttons, so only the title and the close button
// named here remain.
constexpr Qt::WindowFlags kFixedDialog =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

// The offset counts from the window's own screen: on a second screen whose corner is at (1920, 0),
// the point (10, 53) becomes (1930, 53). With no screen it counts from the desktop origin.
void placeOnScreen(QWidget* w, int left, int top) {
  QScreen* screen = w->screen();
  const QPoint origin = screen ? screen->geometry().topLeft() : QPoint(0, 0);
  w->move(origin + QPoint(left, top));
}

ScaleDialog::ScaleDialog(DimensionsDialogState& state, QWidget* parent)
    : QDialog(parent, kFixedDialog), state_(state) {
  setObjectName("frmScale");
  setWindowTitle("Dimensions & Units");
  setModal(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Units : ", this), 0, 0, Qt::AlignRight);
  unit_ = new QComboBox(this);
  unit_->setObjectName("cmbUnit");
  for (const char* name : kUnitNames) unit_->addItem(name);
  unit_->setCurrentIndex(state_.unitIndex);
  grid->addWidget(unit_, 0, 1);
  // Connected only after the list is filled and set. Adding the first item to an empty list
  // selects index 0, and that signal would overwrite the stored unit before it was shown.
  connect(unit_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // The index is -1 when nothing is selected; the stored unit then stays as it was.
    if (i >= 0) state_.unitIndex = i;
  });

  static constexpr std::array<const char*, 3> kLabels{"Length  -  X : ", "Width  -  Y : ", "Height  -  Z : "};
  static constexpr std::array<const char*, 3> kNames{"txtDimX", "txtDimY", "txtDimZ"};
  // Row 0 holds the unit list, so axis 0 to 2 take rows 1 to 3 and the OK button row 4.
  for (int axis = 0; axis < 3; ++axis) {
    grid->addWidget(new QLabel(kLabels[axis], this), axis + 1, 0, Qt::AlignRight);
    boxes_[axis] = new LeaveLineEdit(this);
    boxes_[axis]->setObjectName(kNames[axis]);
    boxes_[axis]->setAlignment(Qt::AlignRight);
    grid->addWidget(boxes_[axis], axis + 1, 1);
    connect(boxes_[axis], &LeaveLineEdit::left, this, [this, axis] { validate(axis); });
  }
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("cmdOK");
  ok->setDefault(true);
  grid->addWidget(ok, 4, 1, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &ScaleDialog::accept);

  showBoxes();
  setFixedSize(sizeHint());
  placeOnScreen(this, 10, 53);
}

void ScaleDialog::showBoxes() {
  for (int axis = 0; axis < 3; ++axis) boxes_[axis]->setText(QString::fromStdString(state_.boxText[axis]));
}

// The core function gets the whole state and not only this axis, so all three boxes are shown
// again afterwards.
void ScaleDialog::validate(int axis) {
  dimensionsValidate(state_, axis, boxes_[axis]->text().toStdString());
  showBoxes();
}

// Return in a box accepts without leaving it: what was typed still counts.
void ScaleDialog::accept() {
  for (int axis = 0; axis < 3; ++axis)
    if (focusWidget() == boxes_[axis]) validate(axis);
  // Comes last, so the state already holds the final box when the dialog reports that it was
  // accepted.
  QDialog::accept();
}

AngleDialog::AngleDialog(Session& session, Ui& ui, QWidget* parent)
    : QDialog(parent, kFixedDialog), session_(session), ui_(ui) {
  setObjectName("frmAngle");
  setWindowTitle("Attitude Angles");
  setModal(true);

  static constexpr std::array<const char*, 3> kLabels{"Roll  -  X  (deg)  :", "Pitch  -  Y  (deg)  :",
                                                      "Yaw  -  Z  (deg)  :"};
  auto* grid = new QGridLayout(this);
  for (int axis = 0; axis < 3; ++axis) {
    // Each axis takes two grid rows, the caption with its value and below it the slider with its
    // marks. Axis 2 uses rows 4 and 5, which leaves row 6 for the buttons.
    const int row = axis * 2;
    grid->addWidget(new QLabel(kLabels[axis], this), row, 0);
    values_[axis] = new QLabel("0", this);
    values_[axis]->setObjectName(QString("lblAngle_%1").arg(axis));
    values_[axis]->setMinimumWidth(30);
    grid->addWidget(values_[axis], row, 1);

    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QString("sldAngle_%1").arg(axis));
    slider->setRange(-50, 50);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(10);
    slider->setMinimumWidth(240);
    slider->setValue(0);
    sliders_[axis] = slider;

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(slider);
    auto* marks = new QHBoxLayout;
    marks->addWidget(new QLabel("-50", this));
    marks->addStretch(1);
    marks->addWidget(new QLabel("0", this));
    marks->addStretch(1);
    marks->addWidget(new QLabel("+50", this));
    column->addLayout(marks);
    grid->addLayout(column, row + 1, 0, 1, 2);

    // The slider's value goes to the core first; the labels are then read back from the session,
    // so the order of these two calls matters.
    connect(slider, &QSlider::valueChanged, this, [this, axis](int value) {
      attitudeChange(session_, ui_, axis, value);
      showAngles();
    });
  }
  auto* buttons = new QHBoxLayout;
  auto* resetButton = new QPushButton("Reset", this);
  resetButton->setObjectName("cmdReset");
  auto* closeButton = new QPushButton("Close", this);
  closeButton->setObjectName("cmdClose");
  buttons->addStretch(1);
  buttons->addWidget(resetButton);
  buttons->addWidget(closeButton);
  grid->addLayout(buttons, 6, 0, 1, 2);
  connect(resetButton, &QPushButton::clicked, this, &AngleDialog::reset);
  connect(closeButton, &QPushButton::clicked, this, &AngleDialog::accept);

  showAngles();
  setFixedSize(sizeHint());
  placeOnScreen(this, 10, 53);
}

void AngleDialog::showAngles() {
  for (int axis = 0; axis < 3; ++axis)
    values_[axis]->setText(QString::number(session_.modelValues.attitudeAngles[axis]));
}

void AngleDialog::reset() {
  attitudeReset(session_, ui_);
  for (QSlider* slider : sliders_) {
    // The session is already reset at this point. Without the blocker each slider that moves back
    // to 0 would call attitudeChange again. The slider still redraws itself, but the labels get no
    // signal and are refreshed once after the loop.
    QSignalBlocker quiet(slider);
    slider->setValue(0);
  }
  showAngles();
}

// Qt::Window makes this a window of its own although it has a parent, which still owns and deletes
// it.
ClockWindow::ClockWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmTime");
  setWindowTitle(" Ventaris Clock ");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("CPU Time:", this), 0, 0);
  cpu_ = new QLabel(this);
  cpu_->setObjectName("lblCPU");
  grid->addWidget(cpu_, 0, 1);
  grid->addWidget(new QLabel("RUN Time:", this), 1, 0);
  run_ = new QLabel(this);
  run_->setObjectName("lblRUN");
  grid->addWidget(run_, 1, 1);
  showTimes("0-00:00:00", "0.000000");
  // Reserves room for a longer text than the one just set, because the size is fixed on the next
  // line and cannot grow with the label.
  cpu_->setMinimumWidth(cpu_->fontMetrics().horizontalAdvance("00-00:00:00.0"));
  setFixedSize(sizeHint());
}

void ClockWindow::showTimes(const QString& cpu, const QString& run) {
  cpu_->setText(cpu);
  run_->setText(run);
}

}  // namespace zpr::shell
