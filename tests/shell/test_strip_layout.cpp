// The control strip laid out at the default font and at 12 pt: the frames stay
// apart and in order, inside the strip, and every caption fits its widget.
// ZPR_SHOT_DIR=<folder> saves each grab there as strip-<row>.png to look at.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include "core/session.h"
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

  void framesStayApartAndCaptionsFit_data() {
    QTest::addColumn<double>("pointSize");  // 0: the platform's default font
    QTest::newRow("default") << 0.0;
    QTest::newRow("12pt") << 12.0;
  }

  void framesStayApartAndCaptionsFit() {
    QFETCH(double, pointSize);
    if (pointSize > 0) {
      QFont f = QApplication::font();
      f.setPointSizeF(pointSize);
      QApplication::setFont(f);
    }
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
};

QTEST_MAIN(StripLayoutTest)
#include "test_strip_layout.moc"
