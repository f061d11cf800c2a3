/*
 * Keeps three curves taken from the force history and paints them with a legend, a frame and scale
 * labels. setHistory converts the history into points and asks for a repaint only when they differ
 * from the stored ones; paintEvent works from those stored points alone. Drag and lift share the
 * left scale, while the ratio has its own on the right. Ranges are computed anew at each paint, so
 * the curves always fill the frame.
 */
#include "shell/history_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace zpr::shell {
namespace {

const QColor kCurveColors[HistoryPlot::CurveCount] = {QColor(200, 40, 40), QColor(40, 90, 210), QColor(30, 140, 60)};
const char* const kCurveNames[HistoryPlot::CurveCount] = {"Drag", "Lift", "L/D"};

struct Range {
  double lo = 0, hi = 0;
  bool empty = true;
  void add(double v) {
    // A NaN or infinite value would spoil the limits for the whole curve, so it does not count; a
    // range that gets no finite value stays empty.
    if (!std::isfinite(v)) return;
    lo = empty ? v : std::min(lo, v);
    hi = empty ? v : std::max(hi, v);
    empty = false;
  }
  // A span that is never zero, so a constant curve is drawn mid-height.
  void widen() {
    // With lo and hi both 5, d is 0.5 and the range becomes 4.5 to 5.5. With both 0, the floor of
    // 1e-9 applies. The mapping in paintEvent divides by hi - lo and relies on this.
    if (hi - lo <= 1e-12 * std::max(1.0, std::abs(hi))) {
      const double d = std::max(1e-9, std::abs(hi) * 0.1);
      lo -= d, hi += d;
    }
  }
};

QString compact(double v) { return QString::number(v, 'g', 3); }

}  // namespace

HistoryPlot::HistoryPlot(QWidget* parent) : QWidget(parent) {
  setObjectName("picHistory");
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

void HistoryPlot::setHistory(const std::vector<HistoryPoint>& history) {
  if (hideWhenEmpty_) setVisible(!history.empty());
  std::vector<QPointF> next[CurveCount];
  for (const HistoryPoint& h : history) {
    next[Drag].emplace_back(h.runTime, -h.forces[0]);  // the free stream moves towards -x
    next[Lift].emplace_back(h.runTime, h.forces[2]);
    next[LiftToDrag].emplace_back(h.runTime, h.liftToDrag);
  }
  bool same = true;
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
  // Leaves a margin for the widest number on both sides, the legend above and the times below.
  // With numbers 60 wide and text 15 high, a 400 by 200 widget gets a frame from x 64 to 336 and y
  // 17 to 181.
  const QRectF area(fm.horizontalAdvance("-0.00e+00") + 4, textH + 2, width() - 2 * fm.horizontalAdvance("-0.00e+00") - 8,
                    height() - 2 * textH - 6);
  painter.setPen(Qt::gray);
  painter.drawRect(area);

  // Legend on top.
  int x = 4;
  for (int c = 0; c < CurveCount; ++c) {
    painter.setPen(kCurveColors[c]);
    painter.drawText(x, textH - 2, kCurveNames[c]);
    x += fm.horizontalAdvance(kCurveNames[c]) + 10;
  }
  // An empty history still shows the legend and the frame; a widget too small for a plot stops
  // here too.
  if (curves_[Drag].empty() || area.width() <= 0 || area.height() <= 0) return;

  Range time, forces, ratio;
  // One curve is enough for the time range, since setHistory gives all three the same run times.
  for (const QPointF& p : curves_[Drag]) time.add(p.x());
  for (int c : {Drag, Lift})
    for (const QPointF& p : curves_[c]) forces.add(p.y());
  for (const QPointF& p : curves_[LiftToDrag]) ratio.add(p.y());
  if (time.empty) return;
  // A single point has no time span; widening it by 1e-4 s each way avoids a division by zero and
  // puts the point in the middle.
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
  painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), textH), Qt::AlignLeft,
                   compact(time.lo) + " s");
  painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), textH), Qt::AlignRight,
                   compact(time.hi) + " s");

  for (int c = 0; c < CurveCount; ++c) {
    const Range& r = c == LiftToDrag ? ratio : forces;
    const auto map = [&](const QPointF& p) {
      // Screen y grows downwards, so the height is subtracted from the bottom: 2.5 in a range of 0
      // to 10 lies a quarter of the way up.
      return QPointF(area.left() + (p.x() - time.lo) / (time.hi - time.lo) * area.width(),
                     area.bottom() - (p.y() - r.lo) / (r.hi - r.lo) * area.height());
    };
    QPainterPath path;
    bool started = false;
    for (const QPointF& p : curves_[c]) {
      // A value that is not finite is left out, and the line joins its neighbours directly.
      if (!std::isfinite(p.y())) continue;
      started ? path.lineTo(map(p)) : path.moveTo(map(p));
      started = true;
    }
    painter.setPen(QPen(kCurveColors[c], 1.5));
    painter.drawPath(path);
    // The dots make a lone point visible, as a path with only a starting point draws no line.
    for (const QPointF& p : curves_[c])
      if (std::isfinite(p.y())) painter.drawEllipse(map(p), 1.5, 1.5);
  }
}

}  // namespace zpr::shell
