// The viewport read back pixel by pixel, on a virtual X server with Mesa's
// OpenGL, as a user drives the window: grey before a model, the model's colour
// once a body is loaded, nothing of it at full transparency, the cut plane's
// flow colours after a short test, a new picture when the cut moves, the same
// picture after a resize, and the exported image. Turning a large body with the
// mouse draws a lighter picture with the body's silhouette; on release the
// picture is pixel for pixel the one the lists as first written draw.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>

#include "common/grid.h"
#include "app/app.h"
#include "app/model_commands.h"
#include "model/bodies.h"
#include "model/model.h"
#include "model/stl_parse.h"
#include "run/run.h"
#include "scene/scene.h"
#include "shell/line_edit.h"
#include "shell/main_window.h"
#include "shell/qt_ui.h"
#include "view/viewport.h"

using namespace zpr;

namespace {

// Answers every modal window the commands open: file dialogs take the next
// queued path, message boxes their first button, other dialogs their OK.
class ModalAnswerer : public QObject {
 public:
  std::deque<QString> files;
  QStringList messages;

  ModalAnswerer() {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
    timer_.start();
  }

 private:
  void answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* files = qobject_cast<QFileDialog*>(modal); files && !files->property("file").toString().isEmpty()) {
      // A file dialog that has not yet taken in its other folder refuses the
      // first accept: select the file again.
      files->selectFile(files->property("file").toString());
      static_cast<QDialog*>(files)->accept();
      return;
    }
    if (!modal || modal->property("answered").toBool()) return;
    modal->setProperty("answered", true);
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      if (this->files.empty()) {
        files->reject();
        return;
      }
      files->setProperty("file", this->files.front());
      files->selectFile(this->files.front());
      this->files.pop_front();
      static_cast<QDialog*>(files)->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      messages << box->text();
      QAbstractButton* yes = box->buttons().first();
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::AcceptRole || box->buttonRole(b) == QMessageBox::YesRole) yes = b;
      yes->click();
    } else if (auto* ok = modal->findChild<QPushButton*>("cmdOK")) {
      ok->click();
    }
  }

  QTimer timer_;
};

// A stand-in solver that turns the free stream into a flow whose five properties
// all grow across the tunnel along +y, on its first call only.
std::atomic<int> fakeCalls{0};

void bendFlow(float* state, float gamma) {
  for (int x = 0; x < grid::kCells; ++x)
    for (int y = 0; y < grid::kCells; ++y) {
      const double t = (y - 125.5) / 125.5;
      for (int z = 0; z < grid::kCells; ++z) {
        float* q = state + grid::stateIndex(x, y, z);
        const double rho = q[0], mx = q[1], my = q[2], mz = q[3], e = q[4];
        const double p = (gamma - 1) * (e - 0.5 * (mx * mx + my * my + mz * mz) / rho);
        const double rho2 = rho * (1 + 0.3 * t), k = 1 + 0.5 * t, p2 = p * (1 + 0.2 * t);
        q[0] = float(rho2);
        q[1] = float(mx * k);
        q[2] = float(my * k);
        q[3] = float(mz * k);
        q[4] = float(p2 / (gamma - 1) + 0.5 * k * k * (mx * mx + my * my + mz * mz) / rho2);
      }
    }
}

int fakeSolver(float* coarse, float* fine, float*, float*, float*, float*, float, float gamma, int, int) {
  if (fakeCalls++ == 0) {
    bendFlow(coarse, gamma);
    bendFlow(fine, gamma);
  }
  return 0;
}

bool isGrey(QRgb c) { return std::abs(qRed(c) - 128) <= 2 && std::abs(qGreen(c) - 128) <= 2 && std::abs(qBlue(c) - 128) <= 2; }
// The model colour (155, 155, 255) under the light: blue clearly above red and green.
bool isModelBlue(QRgb c) { return qBlue(c) > qRed(c) + 40 && qBlue(c) > qGreen(c) + 40 && qRed(c) > 40; }
// The open edges' magenta.
bool isMagenta(QRgb c) { return qRed(c) > 200 && qBlue(c) > 200 && qGreen(c) < 60; }
bool isLevelRed(QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; }
bool isLevelPurple(QRgb c) { return qBlue(c) > 150 && qRed(c) < qBlue(c) - 60 && qGreen(c) < 60; }

int count(const QImage& image, bool (*match)(QRgb)) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += match(image.pixel(x, y));
  return n;
}

bool isBlack(QRgb c) { return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30; }
bool isBody(QRgb c) { return !isGrey(c); }

int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

class ViewportTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  std::filesystem::path previousFolder_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<shell::MainWindow> window_;
  std::unique_ptr<ModalAnswerer> answerer_;

  Session& s() { return *session_; }
  shell::MainWindow& w() { return *window_; }
  QWidget* picGL() { return w().findChild<QWidget*>("picGL"); }
  // What the window shows there: the scene with the legend and force panel over it.
  QImage picture() {
    QApplication::processEvents();
    return view::viewportPicture(picGL()).convertToFormat(QImage::Format_RGB32);
  }
  // The scene alone, as OpenGL drew it.
  QImage scene() {
    QApplication::processEvents();
    const QImage image = qobject_cast<view::Viewport*>(picGL())->scenePicture();
    if (qEnvironmentVariableIsSet("ZPR_VIEW_SHOTS"))
      image.save(qEnvironmentVariable("ZPR_VIEW_SHOTS") + QString("/%1.png").arg(++shots_, 2, 10, QChar('0')));
    return image;
  }
  int shots_ = 0;
  // The scene while the right button turns the body (three moves of 20 pixels
  // down) and after its release.
  std::pair<QImage, QImage> dragPictures(view::Viewport* gl) {
    const QPoint from = gl->rect().center();
    QTest::mousePress(gl, Qt::RightButton, {}, from);
    for (int step = 1; step <= 3; ++step) {
      const QPoint at = from + QPoint(0, 20 * step);
      QMouseEvent e(QEvent::MouseMove, at, gl->mapToGlobal(at), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
      QApplication::sendEvent(gl, &e);
    }
    [&] { QVERIFY(gl->cameraMoving()); }();
    const QImage moving = scene();
    QTest::mouseRelease(gl, Qt::RightButton, {}, from + QPoint(0, 60));
    [&] { QVERIFY(!gl->cameraMoving()); }();
    return {moving, scene()};
  }

  void trigger(const char* item) {
    auto* action = w().findChild<QAction*>(item);
    QVERIFY2(action, item);
    QVERIFY2(action->isEnabled(), item);
    action->trigger();
  }
  template <class T>
  T* control(const char* name) {
    return w().findChild<T*>(name);
  }
  // A scene point (gu) in the top view at the close distance, as a pixel: the
  // view looks down z with +y to the right and +x downwards.
  QPoint topViewPixel(const QImage& image, float x, float y) {
    const double pixelsPerUnit = image.height() / (2 * 12 * std::tan(5.0 * M_PI / 180));
    const double zoom = s().camera.zoom;
    return {int(image.width() / 2 + y * zoom * pixelsPerUnit), int(image.height() / 2 + x * zoom * pixelsPerUnit)};
  }

 private slots:
  void initTestCase() {
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path().toStdString());
    // The program's preferences in the test's folder, not in the developer's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
    // A needle along x: it leaves most of a horizontal cut plane in sight.
    FacetModel needle = bodies::ellipsoid(1.0f, 0.08f, 0.08f, 12, 24);
    std::ofstream(folder_.filePath("needle.stl").toStdString(), std::ios::binary)
        << encodeBinaryStl(needle, 1.0f, 1.0f);
    // A fat body of about 64,000 facets: more than a moving picture draws.
    FacetModel large = bodies::ellipsoid(1.0f, 0.35f, 0.35f, 160, 200);
    std::ofstream(folder_.filePath("large.stl").toStdString(), std::ios::binary) << encodeBinaryStl(large, 1.0f, 1.0f);

    QSurfaceFormat::setDefaultFormat(view::viewportFormat());  // as the program does before its window
    session_ = std::make_unique<Session>();
    s().arrays.allocate();
    window_ = std::make_unique<shell::MainWindow>(s());
    answerer_ = std::make_unique<ModalAnswerer>();
    w().resize(1280, 860);
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    w().startup();
    QVERIFY2(qobject_cast<view::Viewport*>(picGL()), "no OpenGL context on this display");
  }

  void cleanupTestCase() {
    window_.reset();
    std::filesystem::current_path(previousFolder_);
  }

  void greyBackgroundBeforeAModel() {
    control<QCheckBox>("chkGrid")->setChecked(false);
    const QImage empty = scene();
    QCOMPARE(count(empty, isGrey), empty.width() * empty.height());
    control<QCheckBox>("chkGrid")->setChecked(true);
    const QImage grid = scene();
    QVERIFY(count(grid, isGrey) < grid.width() * grid.height());  // the white grid lines
    QVERIFY(count(grid, isGrey) > grid.width() * grid.height() * 9 / 10);
    QVERIFY(!w().findChild<QAction*>("mnuExport")->isEnabled());
  }

  void modelColourAfterLoadingABody() {
    answerer_->files.push_back(folder_.filePath("needle.stl"));
    trigger("mnuLoad_STLbin");
    QCOMPARE(s().uiState, UiState::ModelLoaded);
    QVERIFY(w().findChild<QAction*>("mnuExport")->isEnabled());
    trigger("mnuViewTop");  // the first preset shows the view help once
    QCOMPARE(answerer_->messages.count(QStringLiteral("You can also change the View by single or double clicking the "
                                                      "axis labels on the XYZ frame below the Grid On/Off checkbox.")),
             1);
    const QImage image = scene();
    QVERIFY(isModelBlue(image.pixel(image.width() / 2, image.height() / 2)));
    QVERIFY(isModelBlue(image.pixel(topViewPixel(image, 100, 0))));
    QVERIFY(isGrey(image.pixel(topViewPixel(image, 60, 110))));
  }

  // Faulty edges marked by a check are drawn over the body in magenta;
  // View > Show Faulty Edges hides them.
  void faultyEdgesShowOverTheBodyUntilHidden() {
    QVERIFY(s().faultyEdges.empty());  // the needle is sound
    QCOMPARE(count(scene(), isMagenta), 0);
    s().faultyEdges.open = {{-100, -20, 0}, {100, -20, 0}};
    trigger("mnuFaultyEdges");  // off: the list is rebuilt without them
    QCOMPARE(count(scene(), isMagenta), 0);
    trigger("mnuFaultyEdges");  // on again
    QVERIFY(count(scene(), isMagenta) > 100);
    s().faultyEdges = {};
    trigger("mnuFaultyEdges");
    trigger("mnuFaultyEdges");
    QCOMPARE(count(scene(), isMagenta), 0);
  }

  void modelGoneAtFullTransparencyBeforeATest() {
    control<QSlider>("sldTrans")->setValue(100);
    QCOMPARE(s().modelValues.opacity, 0.0f);
    QCOMPARE(count(scene(), isModelBlue), 0);
    control<QSlider>("sldTrans")->setValue(0);
    QVERIFY(count(scene(), isModelBlue) > 1000);
  }

  void cutPlaneColoursAfterAShortTest() {
    trigger("mnuMesh");
    trigger("mnuCart");
    QCOMPARE(s().uiState, UiState::Meshed);
    s().settings.machNumber = 2;
    s().settings.stopTime = 0.05f;  // a bound only: the test is stopped below
    // Stop Test once the loop runs; the loop sees it between two solver calls.
    QTimer stopper;
    stopper.setInterval(50);
    connect(&stopper, &QTimer::timeout, this, [this, &stopper] {
      auto* stop = w().findChild<QAction*>("mnuStop");
      if (s().uiState != UiState::Running || fakeCalls == 0 || !stop->isEnabled()) return;
      stopper.stop();
      stop->trigger();
    });
    stopper.start();
    SolverBinding fake;
    fake.cpu = [](const std::string&) -> CpuEntry { return fakeSolver; };
    StartTest(s(), w().ui(), fake);
    QCOMPARE(s().uiState, UiState::Results);
    QVERIFY(fakeCalls > 0);

    // Nothing of the plane before it is switched on.
    QCOMPARE(count(scene(), isLevelRed), 0);
    control<QCheckBox>("chkNear")->setChecked(true);
    QVERIFY(s().display.cutPlaneShown);
    trigger("mnuViewTop");
    const QImage top = scene();
    // Mach number grows with y: its maximum (level 0, red) at +y, minimum (level 10, purple) at -y.
    QVERIFY(isLevelRed(top.pixel(topViewPixel(top, 60, 110))));
    QVERIFY(isLevelPurple(top.pixel(topViewPixel(top, 60, -110))));
    QVERIFY(isModelBlue(top.pixel(topViewPixel(top, 0, 0))) || !isGrey(top.pixel(topViewPixel(top, 0, 0))));

    trigger("mnuViewPictorial");
    const QImage middle = scene();
    control<QScrollBar>("vsbCut")->setValue(26);  // the cut rises to fine index 225
    QCOMPARE(s().display.cutPosition, 225.0f);
    const QImage raised = scene();
    QVERIFY(differingPixels(middle, raised) > middle.width() * middle.height() / 50);
  }

  // The spheres are rebuilt at the new size from the points already traced.
  void aNewParticleDiameterResizesTheSpheres() {
    QCOMPARE(s().uiState, UiState::Results);
    control<QCheckBox>("chkStream")->setChecked(true);
    QVERIFY(s().display.showParticles);
    const QImage small = scene();
    auto* diameter = control<shell::LeaveLineEdit>("txtDia");
    diameter->setText("4");
    emit diameter->left();
    QCOMPARE(s().display.particleDiameter, 4.0);
    QVERIFY(differingPixels(small, scene()) > 100);
    diameter->setText("1");
    emit diameter->left();
    QCOMPARE(differingPixels(small, scene()), 0);
    control<QCheckBox>("chkStream")->setChecked(false);
  }

  void samePictureAfterAResize() {
    const QImage before = scene();
    const QSize size = w().size();
    w().resize(size.width() - 300, size.height() - 200);
    QTRY_COMPARE(picGL()->height(), before.height() - 200);
    const QImage smaller = scene();
    QVERIFY(count(smaller, isLevelRed) > 100);  // the cut plane is still drawn
    w().resize(size);
    QTRY_COMPARE(picGL()->size(), before.size());
    QCOMPARE(differingPixels(before, scene()), 0);
  }

  void exportedImageHoldsViewportLegendAndForcePanel() {
    const QString file = folder_.filePath("view");
    answerer_->files.push_back(file);
    trigger("mnuExport");
    QImage exported(file + ".png");
    QVERIFY(!exported.isNull());
    QCOMPARE(exported.size(), picGL()->size());
    const QImage shown = picture();
    QCOMPARE(differingPixels(exported.convertToFormat(QImage::Format_RGB32), shown), 0);
    // The panels are painted over the scene: the legend's colour bars at the left edge.
    const QImage bare = scene();
    QVERIFY(differingPixels(bare.copy(0, 0, 80, bare.height()), exported.copy(0, 0, 80, bare.height()).convertToFormat(QImage::Format_RGB32)) > 1000);
  }

  // Turning the body with the right button held: while it moves, the reduced
  // body without outlines in the place of the body; on release, the full
  // picture, the same as the lists as first written draw.
  void dragDrawsALightPictureAndTheFullOneOnRelease() {
    trigger("mnuClear");
    // The file the command line names: the load without its file dialog.
    LoadModelFile(s(), w().ui(), folder_.filePath("large.stl").toStdString(), true);
    QVERIFY(s().model.facetCount() > int(scene::kReducedFacetBudget));
    control<QAbstractButton>("optModel_1")->click();  // facets with their black outlines
    QCOMPARE(s().display.modelMode, ModelMode::FacetSurface);
    auto* gl = qobject_cast<view::Viewport*>(picGL());
    QTRY_VERIFY_WITH_TIMEOUT(gl->hasMovingModel(), 30000);  // the reduction runs on a worker

    const auto [moving, still] = dragPictures(gl);

    // The light picture: no outlines, the body where the still picture has it.
    const int bodyPixels = count(still, isBody);
    QVERIFY(bodyPixels > still.width() * still.height() / 50);
    QVERIFY(count(still, isBlack) > bodyPixels / 20);
    QVERIFY(count(moving, isBlack) < count(still, isBlack) / 20);
    // Silhouette probe: along every tenth row, the first and last body pixel
    // of both pictures lie within four pixels of each other (the still
    // picture's outlines add one, the reduction may cut a curve by a few).
    int rows = 0;
    for (int y = 0; y < still.height(); y += 10) {
      int stillLeft = -1, stillRight = -1, movingLeft = -1, movingRight = -1;
      for (int x = 0; x < still.width(); ++x) {
        if (isBody(still.pixel(x, y))) (stillLeft < 0 ? stillLeft : stillRight) = x;
        if (isBody(moving.pixel(x, y))) (movingLeft < 0 ? movingLeft : movingRight) = x;
      }
      if (stillLeft < 0) continue;
      ++rows;
      QVERIFY2(std::abs(stillLeft - movingLeft) <= 4 && std::abs(stillRight - movingRight) <= 4,
               qPrintable(QString("row %1: still %2..%3, moving %4..%5")
                              .arg(y).arg(stillLeft).arg(stillRight).arg(movingLeft).arg(movingRight)));
    }
    QVERIFY(rows > 10);

    // The lists as first written (every outline lit) give the same still picture.
    gl->setPlainLists(true);
    w().onNotice(Notice::ModelList);
    QCOMPARE(differingPixels(still, scene()), 0);
    gl->setPlainLists(false);
    w().onNotice(Notice::ModelList);
    QCOMPARE(differingPixels(still, scene()), 0);
  }

  // With View > "Full Picture While Moving" the picture does not change while
  // dragging; without it, it does.
  void theFullPictureSettingKeepsTheFullPictureWhileDragging() {
    auto* gl = qobject_cast<view::Viewport*>(picGL());
    trigger("mnuFullPicture");
    QVERIFY(QSettings().value("view/fullPictureAlways").toBool());
    const auto [moving, still] = dragPictures(gl);
    QCOMPARE(differingPixels(moving, still), 0);
    trigger("mnuFullPicture");
    QVERIFY(!QSettings().value("view/fullPictureAlways").toBool());
    const auto [light, full] = dragPictures(gl);
    QVERIFY(differingPixels(light, full) > 1000);
  }
};

QTEST_MAIN(ViewportTest)
#include "test_viewport.moc"
