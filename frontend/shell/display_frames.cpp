// The display side of the main window: the events of the Model, Lighting, Flow
// and Grid frames, the camera presets and "Reset Lighting" of the View menu,
// "Export Image...", the axis labels, the arrow keys, and the scene notices
// that keep the viewport's display lists in step with the session.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QScrollBar>
#include <QSlider>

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
  if (auto* gl = qobject_cast<view::Viewport*>(viewport_)) gl->onContextReady = [this] { scene_->rebuildAll(); };
}

void MainWindow::onSceneNotice(Notice what) {
  if (what == Notice::ParticleList && particleSpheresOnly_) {
    // A new particle diameter: the same points with spheres of the new size.
    scene_->rebuildParticleSpheres();
  } else {
    scene_->onNotice(what);
  }
  if (what == Notice::ModelList) refreshExportItem();
  viewport_->update();
}

void MainWindow::refreshExportItem() {
  if (exportItem_) exportItem_->setEnabled(session_.model.facetCount() > 0);
}

void MainWindow::connectDisplayControls() {
  Session& s = session_;
  // A control event runs like a command; `event` receives the session and the Ui port.
  const auto on = [this](auto&& event) { return [this, event](auto... args) { runCommand([&] { event(args...); }); }; };

  // Model frame.
  connect(modelModes_, &QButtonGroup::idClicked, this, on([&s, this](int i) { view::ModelModeChosen(s, *ui_, i); }));
  connect(chkNormal_, &QCheckBox::toggled, this, on([&s, this](bool c) { view::NormalsClicked(s, *ui_, c); }));
  connect(chkBack_, &QCheckBox::toggled, this, on([&s, this](bool c) { view::BackClicked(s, *ui_, c); }));
  connect(chkColor_, &QCheckBox::toggled, this, on([&s, this](bool c) { view::ColorsClicked(s, *ui_, c); }));
  connect(sldTrans_, &QSlider::valueChanged, this, on([&s, this](int v) { view::TransparencyChanged(s, *ui_, v); }));

  // Lighting frame: each box echoes its bar; leaving a box moves the bar.
  connect(sldLumen_, &QSlider::valueChanged, this, on([&s, this](int v) { view::IntensityChanged(s, *ui_, v); }));
  for (int i = 0; i < 3; ++i) {
    connect(lightBars_[i], &QScrollBar::valueChanged, this, on([&s, this, i](int v) {
              lightBoxes_[i]->setText(QString::number(v));
              view::LightBarChanged(s, *ui_, i, v);
            }));
    auto* box = static_cast<LeaveLineEdit*>(lightBoxes_[i]);
    connect(box, &LeaveLineEdit::left, this, on([this, i] {
              const int value = view::lightBoxValue(lightBoxes_[i]->text().toStdString());
              lightBoxes_[i]->setText(QString::number(value));
              lightBars_[i]->setValue(value);
            }));
  }

  // Flow frame.
  connect(propertyList_, &QComboBox::currentIndexChanged, this,
          on([&s, this](int i) { view::PropertyChosen(s, *ui_, i); }));
  connect(cutAxes_, &QButtonGroup::idClicked, this, on([&s, this](int i) {
            view::CutAxisChosen(s, *ui_, i);
            const QSignalBlocker quiet(cutBar_);
            cutBar_->setValue(view::cutBarValue(s.display.cutPosition));
          }));
  connect(cutBar_, &QScrollBar::valueChanged, this, on([&s, this](int v) { view::CutBarChanged(s, *ui_, v); }));
  connect(chkNear_, &QCheckBox::toggled, this, on([&s, this](bool c) { view::NearClicked(s, *ui_, c); }));
  connect(chkFar_, &QCheckBox::toggled, this, on([&s, this](bool c) { view::FarClicked(s, *ui_, c); }));
  connect(chkStream_, &QCheckBox::toggled, this, on([&s, this](bool c) { view::StreamClicked(s, *ui_, c); }));
  // txtDia keeps the settings-box rule; its particle notice only resizes the spheres.
  LeaveLineEdit* diameter = boxes_[static_cast<int>(SettingsBox::ParticleDiameter)];
  disconnect(diameter, &LeaveLineEdit::left, this, nullptr);
  connect(diameter, &LeaveLineEdit::left, this, on([this, diameter] {
            if (session_.uiState == UiState::Running) return;  // the frame is disabled during a test
            particleSpheresOnly_ = true;
            const std::string text = ValidateSettingsBox(session_, *ui_, SettingsBox::ParticleDiameter,
                                                         diameter->text().toStdString());
            particleSpheresOnly_ = false;
            diameter->setText(QString::fromStdString(text));
          }));

  // Grid frame and its axis labels.
  connect(chkGrid_, &QCheckBox::toggled, this, on([&s, this](bool c) { view::GridClicked(s, *ui_, c); }));
  connect(gridPlanes_, &QButtonGroup::idClicked, this, on([&s, this](int i) { view::GridPlaneChosen(s, *ui_, i); }));
  auto* input = new ViewInput(
      *this,
      [this](view::ArrowKey key) {
        view::ArrowPan(session_.camera, key, session_.modelValues.unitStep);
        viewport_->update();
      },
      [this](int axis, bool twice) { runCommand([&] { view::AxisLabelClicked(session_, *ui_, axis, twice); }); });
  const std::array<const char*, 3> labels{"lblX", "lblY", "lblZ"};
  for (int axis = 0; axis < 3; ++axis)
    if (auto* label = findChild<QLabel*>(labels[axis])) input->watchAxisLabel(label, axis);
  qApp->installEventFilter(input);
}

void MainWindow::connectViewMenu() {
  const std::array<std::pair<const char*, view::ViewPreset>, 7> presets{{
      {"mnuViewFront", view::ViewPreset::Front},
      {"mnuViewBack", view::ViewPreset::Back},
      {"mnuViewLeft", view::ViewPreset::Left},
      {"mnuViewRight", view::ViewPreset::Right},
      {"mnuViewTop", view::ViewPreset::Top},
      {"mnuViewBottom", view::ViewPreset::Bottom},
      {"mnuViewPictorial", view::ViewPreset::Pictorial},
  }};
  for (const auto& [name, preset] : presets) {
    if (QAction* item = findChild<QAction*>(name))
      connect(item, &QAction::triggered, this,
              [this, preset] { runCommand([&] { view::ApplyViewPreset(session_, *ui_, preset); }); });
  }
  if (QAction* light = findChild<QAction*>("mnuLight"))
    connect(light, &QAction::triggered, this, [this] { runCommand([&] { view::ResetLighting(session_, *ui_); }); });

  if (auto* menu = findChild<QMenu*>("mnuView")) {
    menu->addSeparator();
    exportItem_ = addItem(menu, "Export Image...", "mnuExport", [this] { exportImage(); });
    refreshExportItem();
  }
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
