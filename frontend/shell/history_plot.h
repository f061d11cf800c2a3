// The live force history beside the log: drag and lift (newtons, left scale) and
// lift-to-drag (right scale) against run time, one point per refresh.
#pragma once

#include <QWidget>
#include <vector>

#include "core/session.h"

namespace zpr::shell {

class HistoryPlot : public QWidget {
  Q_OBJECT
 public:
  explicit HistoryPlot(QWidget* parent = nullptr);
  // Takes the session's history (repaints only when it changed).
  void setHistory(const std::vector<HistoryPoint>& history);
  // Shown only while there is a history (the window's plot covers part of the view).
  void setHideWhenEmpty(bool hide) { hideWhenEmpty_ = hide; }

  enum Curve { Drag, Lift, LiftToDrag, CurveCount };
  int pointCount(Curve c) const { return static_cast<int>(curves_[c].size()); }
  QPointF point(Curve c, int i) const { return curves_[c][i]; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<QPointF> curves_[CurveCount];  // (run time s, value)
  bool hideWhenEmpty_ = false;
};

}  // namespace zpr::shell
