// The live history plot under the offscreen platform: it follows the session's
// history through a scripted run of four refreshes and is emptied by Clear.
#include <QtTest>

#include "app/app.h"
#include "shell/history_plot.h"
#include "support/fake_ui.h"
#include "support/scripted_run.h"

using zpr::shell::HistoryPlot;

namespace {

// Hands the history to the plot at every history line, as the window does when
// the log grows.
struct PlotFeed : zpr::RunObserver {
  zpr::Session& s;
  HistoryPlot& plot;
  std::vector<int> counts;
  PlotFeed(zpr::Session& session, HistoryPlot& p) : s(session), plot(p) {}
  void historyLine(const std::string&) override {
    plot.setHistory(s.history);
    counts.push_back(plot.pointCount(HistoryPlot::Drag));
  }
};

}  // namespace

class HistoryPlotTest : public QObject {
  Q_OBJECT
 private slots:
  void growsPerRefreshAndClearEmptiesIt() {
    auto owner = zpr::testing::NewSession();
    zpr::Session& s = *owner;
    zpr::testing::PrepareScriptedRun(s);
    HistoryPlot plot;
    plot.resize(300, 160);
    plot.show();
    PlotFeed feed(s, plot);
    QCOMPARE(zpr::testing::ScriptedRun(s, feed), zpr::RunOutcome::Completed);
    QCOMPARE(feed.counts, (std::vector<int>{1, 2, 3, 4}));
    for (auto c : {HistoryPlot::Drag, HistoryPlot::Lift, HistoryPlot::LiftToDrag}) QCOMPARE(plot.pointCount(c), 4);
    QCOMPARE(plot.point(HistoryPlot::Drag, 3).y(), -s.history[3].forces[0]);
    QCOMPARE(plot.point(HistoryPlot::Lift, 3).y(), s.history[3].forces[2]);
    QCOMPARE(plot.point(HistoryPlot::LiftToDrag, 2).x(), s.history[2].runTime);
    // Painting with points (and later without) must work.
    QImage image(plot.size(), QImage::Format_RGB32);
    plot.render(&image);
    QVERIFY(image.pixelColor(0, 0).isValid());

    zpr::testing::FakeUi ui;
    zpr::CmdClear(s, ui);
    plot.setHistory(s.history);
    for (auto c : {HistoryPlot::Drag, HistoryPlot::Lift, HistoryPlot::LiftToDrag}) QCOMPARE(plot.pointCount(c), 0);
    plot.render(&image);
  }
};

QTEST_MAIN(HistoryPlotTest)
#include "test_history_plot.moc"
