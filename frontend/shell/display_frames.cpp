// The display side of the main window: the events of the Model, Lighting, Flow
// and Grid frames, "Export Image...", the axis labels, the arrow keys, and the
// scene notices that keep the viewport's display lists in step with the session.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QSlider>

#include "shell/control_strip.h"
#include "shell/line_edit.h"
#include "shell/main_window.h"
#include "shell/qt_ui.h"
#include "app/camera_rules.h"
#include "app/control_rules.h"
#include "view/scene_lists.h"
#include "view/viewport.h"

namespace zpr::shell {

namespace {

// Arrow keys reach the window before its controls (the control still gets the
// key afterwards); clicks on the axis labels lblX, lblY, lblZ pick views.
class ViewInput : public QObject {
 public:
  ViewInput(MainWindow& window, std::function<void(view::ArrowKey)> arrow,
            std::function<void(int axis, bool doubleClick)> axisLabel)
      : QObject(&window), window_(window), arrow_(std::move(arrow)), axisLabel_(std::move(axisLabel)) {}

  void watchAxisLabel(QLabel* label, int axis) {
    label->setProperty("zprAxis", axis);
    label->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress: return arrowKey(watched, static_cast<QKeyEvent*>(e));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        const QVariant axis = watched->property("zprAxis");
        if (!axis.isValid()) return false;
        axisLabel_(axis.toInt(), e->type() == QEvent::MouseButtonDblClick);
        return true;
      }
      default: return false;
    }
  }

 private:
  bool arrowKey(QObject* watched, QKeyEvent* e) {
    // A key event travels from the focus widget up to the window; take it once,
    // at its first receiver, and only for this window.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &window_) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : widget != &window_) return false;
    switch (e->key()) {
      case Qt::Key_Left: arrow_(view::ArrowKey::Left); break;
      case Qt::Key_Right: arrow_(view::ArrowKey::Right); break;
      case Qt::Key_Up: arrow_(view::ArrowKey::Up); break;
      case Qt::Key_Down: arrow_(view::ArrowKey::Down); break;
      default: break;
    }
    return false;
  }

  MainWindow& window_;
  std::function<void(view::ArrowKey)> arrow_;
  std::function<void(int, bool)> axisLabel_;
};

}  // namespace

void MainWindow::createScene() {
  scene_ = std::make_unique<view::SceneLists>(session_, qobject_cast<view::Viewport*>(viewport_));
  if (auto* gl = qobject_cast<view::Viewport*>(viewport_)) {
    gl->onContextReady = [this] { scene_->rebuildAll(); };
    gl->setFullPictureAlways(fullPictureItem_ && fullPictureItem_->isChecked());
  }
}

void MainWindow::onSceneNotice(Notice what) {
  scene_->onNotice(what);
  if (what == Notice::ModelList) refreshExportItem();
  viewport_->update();
}

void MainWindow::refreshExportItem() {
  if (exportItem_) exportItem_->setEnabled(session_.model.facetCount() > 0);
}

void MainWindow::connectDisplayControls() {
  Session& s = session_;
  const DisplayControls& d = strip_->display();
  // A control event runs like a command; `event` receives the session and the Ui port.
  const auto on = [this](auto&& event) { return [this, event](auto... args) { runCommand([&] { event(args...); }); }; };

  // Model frame. The option buttons' ids are the values of their choices.
  connect(d.modelModes, &QButtonGroup::idClicked, this,
          on([&s, this](int i) { view::ModelModeChosen(s, *ui_, static_cast<ModelMode>(i)); }));
  connect(d.normals, &QCheckBox::toggled, this, on([&s, this](bool c) { view::NormalsClicked(s, *ui_, c); }));
  connect(d.back, &QCheckBox::toggled, this, on([&s, this](bool c) { view::BackClicked(s, *ui_, c); }));
  connect(d.colors, &QCheckBox::toggled, this, on([&s, this](bool c) { view::ColorsClicked(s, *ui_, c); }));
  connect(d.transparency, &QSlider::valueChanged, this,
          on([&s, this](int v) { view::TransparencyChanged(s, *ui_, v); }));

  // Lighting frame: each box echoes its bar; leaving a box moves the bar.
  connect(d.intensity, &QSlider::valueChanged, this, on([&s, this](int v) { view::IntensityChanged(s, *ui_, v); }));
  for (int i = 0; i < 3; ++i) {
    QScrollBar* bar = d.lightBars[i];
    LeaveLineEdit* box = d.lightBoxes[i];
    connect(bar, &QScrollBar::valueChanged, this, on([&s, this, box, i](int v) {
              box->setText(QString::number(v));
              view::LightBarChanged(s, *ui_, i, v);
            }));
    connect(box, &LeaveLineEdit::left, this, on([bar, box] {
              const int value = view::lightBoxValue(box->text().toStdString());
              box->setText(QString::number(value));
              bar->setValue(value);
            }));
  }

  // Flow frame; the diameter box follows the settings-box rule (onSettingsBoxLeft).
  connect(d.property, &QComboBox::currentIndexChanged, this,
          on([&s, this](int i) { view::PropertyChosen(s, *ui_, i); }));
  connect(d.cutAxes, &QButtonGroup::idClicked, this, on([&s, this, bar = d.cutBar](int i) {
            view::CutAxisChosen(s, *ui_, static_cast<CutAxis>(i));
            const QSignalBlocker quiet(bar);
            bar->setValue(view::cutBarValue(s.display.cutPosition));
          }));
  connect(d.cutBar, &QScrollBar::valueChanged, this, on([&s, this](int v) { view::CutBarChanged(s, *ui_, v); }));
  connect(d.nearCells, &QCheckBox::toggled, this, on([&s, this](bool c) { view::NearClicked(s, *ui_, c); }));
  connect(d.farCells, &QCheckBox::toggled, this, on([&s, this](bool c) { view::FarClicked(s, *ui_, c); }));
  connect(d.particles, &QCheckBox::toggled, this, on([&s, this](bool c) { view::StreamClicked(s, *ui_, c); }));

  // Grid frame and its axis labels.
  connect(d.grid, &QCheckBox::toggled, this, on([&s, this](bool c) { view::GridClicked(s, *ui_, c); }));
  connect(d.gridPlanes, &QButtonGroup::idClicked, this,
          on([&s, this](int i) { view::GridPlaneChosen(s, *ui_, static_cast<GridPlane>(i)); }));
  auto* input = new ViewInput(
      *this,
      [this](view::ArrowKey key) {
        view::ArrowPan(session_.camera, key, session_.modelValues.unitStep);
        viewport_->update();
      },
      [this](int axis, bool twice) { runCommand([&] { view::AxisLabelClicked(session_, *ui_, axis, twice); }); });
  for (int axis = 0; axis < 3; ++axis) input->watchAxisLabel(d.axisLabels[axis], axis);
  qApp->installEventFilter(input);
}

void MainWindow::exportImage() {
  const std::string chosen = ui_->askSaveFile("Export Image", "PNG Image (*.png)|*.png",
                                              session_.folders.programFolder.string());
  if (chosen.empty()) return;
  QString file = QString::fromStdString(chosen);
  if (!file.endsWith(".png", Qt::CaseInsensitive)) file += ".png";

  // The viewport as shown, with the legend and the force panel over it.
  const QImage picture = view::viewportPicture(viewport_);
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit()) {
    ui_->message(MsgIcon::Critical, MsgButtons::Ok, kTitleError,
                 std::string("The image could not be written to ") + file.toStdString() + " " + kCR + kCR +
                     out.errorString().toStdString() + " ");
    return;
  }
  WriteLog(session_, *ui_, "Image exported : " + file.toStdString());
}

}  // namespace zpr::shell
