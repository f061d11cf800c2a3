// The control strip laid out at the default font and at 12 pt: the frames stay
// apart and in order, inside the strip, and every caption fits its widget.
// On a laptop's screen (CTest runs windowFitsTheScreen once per screen size and
// scale) the window opened as the program opens it fits the screen and every
// control can be brought into sight.
// ZPR_SHOT_DIR=<folder> saves each grab there as strip-<row>.png to look at.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include "core/session.h"
#include "shell/control_strip.h"
#include "shell/main_window.h"

using namespace zpr;

class StripLayoutTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  std::filesystem::path previousFolder_;
  QFont defaultFont_;

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path().toStdString());
    defaultFont_ = QApplication::font();
  }

  void cleanupTestCase() { std::filesystem::current_path(previousFolder_); }

  void cleanup() { QApplication::setFont(defaultFont_); }

  void fonts() {
    QTest::addColumn<double>("pointSize");  // 0: the platform's default font
    QTest::newRow("default") << 0.0;
    QTest::newRow("12pt") << 12.0;
  }
  static void useFont(double pointSize) {
    if (pointSize <= 0) return;
    QFont f = QApplication::font();
    f.setPointSizeF(pointSize);
    QApplication::setFont(f);
  }

  void framesStayApartAndCaptionsFit_data() { fonts(); }

  void framesStayApartAndCaptionsFit() {
    QFETCH(double, pointSize);
    useFont(pointSize);
    Session session;
    shell::MainWindow window(session);
    window.resize(1600, 900);
    window.show();
    window.startup();
    QCoreApplication::processEvents();
    const QImage grab = window.grab().toImage();
    if (const QByteArray dir = qgetenv("ZPR_SHOT_DIR"); !dir.isEmpty())
      grab.save(QString("%1/strip-%2.png").arg(QString(dir), QTest::currentDataTag()));

    auto* strip = window.findChild<QWidget*>("picDialog");
    auto* view = window.findChild<QWidget*>("picGL");
    QVERIFY(strip && view);
    QCOMPARE(strip->geometry().top(), view->geometry().bottom() + 1);
    QCOMPARE(strip->geometry().bottom(), window.centralWidget()->height() - 1);
    QVERIFY(strip->height() >= 200);

    // Left to right, a gap between neighbours, and wholly inside the strip.
    QList<QWidget*> row;
    for (const char* name : {"frameTunnel", "frameModel", "frameFlow", "frameLight", "frameGrid", "rtfLog"}) {
      auto* w = window.findChild<QWidget*>(name);
      QVERIFY2(w, name);
      row << w;
    }
    for (int i = 0; i < row.size(); ++i) {
      const QRect r(row[i]->mapTo(strip, QPoint(0, 0)), row[i]->size());
      QVERIFY2(r.top() >= 0 && r.bottom() < strip->height(), qPrintable(row[i]->objectName()));
      if (i == 0) continue;
      const QRect before(row[i - 1]->mapTo(strip, QPoint(0, 0)), row[i - 1]->size());
      QVERIFY2(before.right() < r.left() && !before.intersects(r),
               qPrintable(QString("%1 overlaps %2").arg(row[i - 1]->objectName(), row[i]->objectName())));
    }

    // Captions: labels, check boxes, radio buttons and frame titles.
    int checked = 0;
    for (QWidget* w : strip->findChildren<QWidget*>()) {
      if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w)) continue;
      const QSize need = w->sizeHint(), have = w->size();
      const QString what = QString("%1 \"%2\" needs %3x%4, has %5x%6")
                               .arg(w->objectName(), w->property("text").toString())
                               .arg(need.width()).arg(need.height()).arg(have.width()).arg(have.height());
      QVERIFY2(need.width() <= have.width() && need.height() <= have.height(), qPrintable(what));
      ++checked;
    }
    QVERIFY2(checked >= 35, qPrintable(QString::number(checked)));  // the walk reached the captions
    for (QGroupBox* box : strip->findChildren<QGroupBox*>()) {
      const int title = box->fontMetrics().horizontalAdvance(box->title());
      QVERIFY2(title < box->width(), qPrintable(box->objectName()));
      QVERIFY2(box->minimumSizeHint().width() <= box->width(), qPrintable(box->objectName()));
      QVERIFY2(box->minimumSizeHint().height() <= box->height(), qPrintable(box->objectName()));
    }
  }

  void windowFitsTheScreen_data() { fonts(); }

  void windowFitsTheScreen() {
    QFETCH(double, pointSize);
    useFont(pointSize);
    Session session;
    shell::MainWindow window(session);
    window.showOnScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.startup();
    QCoreApplication::processEvents();
    const QScreen* screen = window.screen();
    const QRect free = screen->availableGeometry();
    const QString where = QString("%1 x %2 at %3 %").arg(screen->geometry().width() * screen->devicePixelRatio())
                              .arg(screen->geometry().height() * screen->devicePixelRatio())
                              .arg(screen->devicePixelRatio() * 100);
    qInfo("%s: window %d x %d logical, frame (%d, %d) %d x %d, free (%d, %d) %d x %d", qPrintable(where), window.width(), window.height(), window.frameGeometry().x(), window.frameGeometry().y(), window.frameGeometry().width(), window.frameGeometry().height(), free.x(), free.y(), free.width(), free.height());
    if (const QByteArray dir = qgetenv("ZPR_SHOT_DIR"); !dir.isEmpty())
      window.grab().save(QString("%1/window-%2x%3-%4-%5.png")
                             .arg(QString(dir))
                             .arg(screen->geometry().width())
                             .arg(screen->geometry().height())
                             .arg(int(screen->devicePixelRatio() * 100))
                             .arg(QTest::currentDataTag()));

    // At a fractional scale Qt rounds the screen and the window to logical
    // pixels apart: a pixel of rounding is allowed.
    QVERIFY2(free.adjusted(-1, -1, 1, 1).contains(window.frameGeometry()), qPrintable(where));
    auto* view = window.findChild<QWidget*>("picGL");
    auto* strip = window.findChild<shell::ControlStrip*>("picDialog");
    auto* log = window.findChild<QWidget*>("rtfLog");
    QVERIFY(view && strip && log);
    QVERIFY2(2 * view->height() >= window.height(), qPrintable(QString("%1: viewport %2 of %3").arg(where)
                                                                   .arg(view->height()).arg(window.height())));
    QVERIFY2(log->width() >= 140, qPrintable(QString("%1: log %2 wide").arg(where).arg(log->width())));
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    QVERIFY2(window.rect().contains(inWindow(log)), qPrintable(where));

    // Each control of the five frames, scrolled into sight, lies wholly in the
    // part of the strip that shows, inside the window.
    QScrollArea* area = strip->framesArea();
    int reached = 0;
    for (const char* name : {"frameTunnel", "frameModel", "frameFlow", "frameLight", "frameGrid"}) {
      auto* frame = window.findChild<QGroupBox*>(name);
      QVERIFY2(frame, name);
      for (QWidget* control : frame->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(frame) || control->parentWidget() != frame) continue;
        // The whole control (ensureWidgetVisible would settle for a box's text cursor).
        const QRect inRow(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
        area->ensureVisible(inRow.center().x(), inRow.center().y(), inRow.width() / 2 + 1, inRow.height() / 2 + 1);
        QCoreApplication::processEvents();
        const QRect shown = inWindow(area->viewport());
        const QString what = QString("%1: %2 %3 at (%4, %5) %6 x %7, shown (%8, %9) %10 x %11")
                                 .arg(where, name, control->objectName())
                                 .arg(inWindow(control).x()).arg(inWindow(control).y())
                                 .arg(control->width()).arg(control->height())
                                 .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height());
        QVERIFY2(shown.contains(inWindow(control)) && window.rect().contains(shown), qPrintable(what));
        ++reached;
      }
    }
    QVERIFY2(reached >= 35, qPrintable(QString::number(reached)));
  }
};

QTEST_MAIN(StripLayoutTest)
#include "test_strip_layout.moc"
