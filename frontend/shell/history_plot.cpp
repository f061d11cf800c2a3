/*
 * Draws a run's force and residual history as curves over run time, each point also marked by a
 * dot. setHistory takes the whole history, turns it into one point list per curve and asks for a
 * repaint only when something changed. paintEvent works from those stored lists alone: it collects
 * the ranges, widens those with no span, then maps every curve into the same frame. Drag and lift
 * share the left scale, the lift-to-drag ratio has the right one, and the residual is plotted in
 * decades.
 */
#include "shell/history_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace zpr::shell {
namespace {

// Indexed by the curve constants, as are the names below, so both tables must keep the order of
// those constants.
const QColor kCurveColors[HistoryPlot::CurveCount] = {QColor(200, 40, 40), QColor(40, 90, 210), QColor(30, 140, 60),
                                                      QColor(130, 60, 160)};
const char* const kCurveNames[HistoryPlot::CurveCount] = {"Drag", "Lift", "L/D", "Residual"};

// The smallest and largest finite value added so far. While empty is true, lo and hi hold no data,
// so callers check it before using them.
struct Range {
  double lo = 0, hi = 0;
  bool empty = true;
  void add(double v) {
    if (!std::isfinite(v)) return;
    lo = empty ? v : std::min(lo, v);
    hi = empty ? v : std::max(hi, v);
    empty = false;
  }
  // A span that is never zero, so a constant curve is drawn mid-height.
  void widen() {
    // The mapping divides by hi - lo. A constant 5 becomes 4.5 to 5.5; a constant 0 gets the floor
    // of 1e-9 on either side.
    if (hi - lo <= 1e-12 * std::max(1.0, std::abs(hi))) {
      const double d = std::max(1e-9, std::abs(hi) * 0.1);
      lo -= d, hi += d;
    }
  }
};

// Three significant digits, so 12345 gives "1.23e+04". The side margins in paintEvent are measured
// from a text of this longest usual form.
QString compact(double v) { return QString::number(v, 'g', 3); }

}  // namespace

HistoryPlot::HistoryPlot(QWidget* parent) : QWidget(parent) {
  setObjectName("picHistory");
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

void HistoryPlot::setHistory(const std::vector<HistoryPoint>& history, double cycleTime) {
  if (hideWhenEmpty_) setVisible(!history.empty());
  std::vector<QPointF> next[CurveCount];
  for (const HistoryPoint& h : history) {
    next[Drag].emplace_back(h.runTime, -h.forces[0]);  // the free stream moves towards -x
    next[Lift].emplace_back(h.runTime, h.forces[2]);
    next[LiftToDrag].emplace_back(h.runTime, h.liftToDrag);
    if (h.residual) {
      // One figure per point: the largest component. Its logarithm is stored, so 0.001 is plotted
      // at -3; zero has no logarithm and is left out, which can make this curve shorter than the
      // others.
      const float most = *std::max_element(h.residual->begin(), h.residual->end());
      if (most > 0) next[Residual].emplace_back(h.runTime, std::log10(double(most)));
    }
  }
  // An unchanged history with an unchanged cycle time costs no repaint. The cycle time counts
  // because it alters the time labels.
  bool same = cycleTime == cycleTime_;
  cycleTime_ = cycleTime;
  for (int c = 0; c < CurveCount; ++c) same = same && next[c] == curves_[c];
  if (same) return;
  for (int c = 0; c < CurveCount; ++c) curves_[c] = std::move(next[c]);
  update();
}

void HistoryPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm(font());
  const int textH = fm.height();
  const QRectF area(fm.horizontalAdvance("-0.00e+00") + 4, textH + 2, width() - 2 * fm.horizontalAdvance("-0.00e+00") - 8,
                    height() - 2 * textH - 6);
  painter.setPen(Qt::gray);
  painter.drawRect(area);

  // Legend on top.
  int x = 4;
  for (int c = 0; c < CurveCount; ++c) {
    if (c == Residual && curves_[Residual].empty()) continue;
    painter.setPen(kCurveColors[c]);
    painter.drawText(x, textH - 2, kCurveNames[c]);
    x += fm.horizontalAdvance(kCurveNames[c]) + 10;
  }
  // Every history entry adds a drag point, so an empty drag curve means no history; the frame and
  // legend are already drawn by then.
  if (curves_[Drag].empty() || area.width() <= 0 || area.height() <= 0) return;

  Range time, forces, ratio, decades;
  for (const QPointF& p : curves_[Drag]) time.add(p.x());
  for (int c : {Drag, Lift})
    for (const QPointF& p : curves_[c]) forces.add(p.y());
  for (const QPointF& p : curves_[LiftToDrag]) ratio.add(p.y());
  for (const QPointF& p : curves_[Residual]) decades.add(p.y());
  // Whole decades, the first cycle's figure (1) at the top at least.
  decades.add(0);
  // Values from -2.3 to -0.4 give the range -3 to 0. If all are 0 the range would have no height,
  // so one decade is added below.
  decades.lo = std::floor(decades.lo), decades.hi = std::ceil(decades.hi);
  if (decades.hi == decades.lo) decades.lo -= 1;
  if (time.empty) return;
  // A single point has no time span; this places it mid-width and keeps the mapping from dividing
  // by zero.
  if (time.hi == time.lo) time.lo -= 1e-4, time.hi += 1e-4;
  if (forces.empty) forces.add(0);
  if (ratio.empty) ratio.add(0);
  forces.widen();
  ratio.widen();

  painter.setPen(Qt::black);
  painter.drawText(QRectF(0, area.top() - 2, area.left() - 2, textH), Qt::AlignRight, compact(forces.hi));
  painter.drawText(QRectF(0, area.bottom() - textH + 2, area.left() - 2, textH), Qt::AlignRight, compact(forces.lo));
  painter.drawText(QRectF(area.right() + 2, area.top() - 2, width(), textH), Qt::AlignLeft, compact(ratio.hi));
  painter.drawText(QRectF(area.right() + 2, area.bottom() - textH + 2, width(), textH), Qt::AlignLeft,
                   compact(ratio.lo));
  const auto timeText = [this](double t) {
    // With a cycle time of 0.5, a time of 10 reads "20 cycles"; without a positive cycle time it
    // reads "10 s".
    return cycleTime_ > 0 ? QString::number(std::lround(t / cycleTime_)) + " cycles" : compact(t) + " s";
  };
  painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), textH), Qt::AlignLeft, timeText(time.lo));
  painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), textH), Qt::AlignRight, timeText(time.hi));
  if (!curves_[Residual].empty()) {
    // The residual's decades inside the frame's right edge, in its colour.
    painter.setPen(kCurveColors[Residual]);
    const QString hi = "1e" + QString::number(int(decades.hi)), lo = "1e" + QString::number(int(decades.lo));
    painter.drawText(QRectF(area.left(), area.top() + 1, area.width() - 3, textH), Qt::AlignRight, hi);
    painter.drawText(QRectF(area.left(), area.bottom() - textH - 1, area.width() - 3, textH), Qt::AlignRight, lo);
  }

  for (int c = 0; c < CurveCount; ++c) {
    const Range& r = c == LiftToDrag ? ratio : c == Residual ? decades : forces;
    // Widget y grows downwards, so values are measured up from the bottom edge: r.lo lands on the
    // bottom, r.hi on the top.
    const auto map = [&](const QPointF& p) {
      return QPointF(area.left() + (p.x() - time.lo) / (time.hi - time.lo) * area.width(),
                     area.bottom() - (p.y() - r.lo) / (r.hi - r.lo) * area.height());
    };
    QPainterPath path;
    bool started = false;
    for (const QPointF& p : curves_[c]) {
      // A non-finite value is skipped, and the line joins its finite neighbours directly.
      if (!std::isfinite(p.y())) continue;
      started ? path.lineTo(map(p)) : path.moveTo(map(p));
      started = true;
    }
    painter.setPen(QPen(kCurveColors[c], 1.5));
    painter.drawPath(path);
    // The dots also make a lone point visible, since a path with only a start draws no line.
    for (const QPointF& p : curves_[c])
      if (std::isfinite(p.y())) painter.drawEllipse(map(p), 1.5, 1.5);
  }
}

}  // namespace zpr::shell
