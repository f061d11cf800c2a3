// The live force history beside the log: drag and lift (newtons, left scale) and
// lift-to-drag (right scale) against run time, one point per refresh. A steady
// test adds its residual (the largest of the four figures, relative to the first
// cycle's) on a logarithmic scale of its own, and counts cycles along the bottom.
#pragma once

#include <QWidget>
#include <vector>

#include "core/session.h"

namespace zpr::shell {

class HistoryPlot : public QWidget {
  Q_OBJECT
 public:
  explicit HistoryPlot(QWidget* parent = nullptr);
  // Takes the session's history (repaints only when it changed); `cycleTime`
  // (s of run time per cycle) > 0 labels the time axis in cycles.
  void setHistory(const std::vector<HistoryPoint>& history, double cycleTime = 0);
  // Shown only while there is a history (the window's plot covers part of the view).
  void setHideWhenEmpty(bool hide) { hideWhenEmpty_ = hide; }

  enum Curve { Drag, Lift, LiftToDrag, Residual, CurveCount };
  int pointCount(Curve c) const { return static_cast<int>(curves_[c].size()); }
  QPointF point(Curve c, int i) const { return curves_[c][i]; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<QPointF> curves_[CurveCount];  // (run time s, value; the residual's log10)
  double cycleTime_ = 0;
  bool hideWhenEmpty_ = false;
};

}  // namespace zpr::shell
