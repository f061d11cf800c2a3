// The two panels over the viewport: the colour legend picScale at its left
// edge and the force panel picStats at its right edge. Both show what the core
// wrote into Session::panels and Session::colors.
#pragma once

#include <array>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "core/session.h"

namespace zpr::shell {

// picScale: eleven value labels lblScale_0..10, the title lblTagger and the
// colour bars, drawn in user coordinates 0..100 across and 0..750 down.
class LegendPanel : public QWidget {
  Q_OBJECT
 public:
  LegendPanel(const Session& session, QWidget* parent);
  // Labels, title and visibility from the session, then a repaint of the bars.
  void refresh();

  static constexpr int kWidth = 80;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void placeLabels();

  const Session& session_;
  std::array<QLabel*, 11> scale_{};
  QLabel* tagger_ = nullptr;
};

// picStats: lblStats_0..18, headings and row captions with a value label under each row.
class StatsPanel : public QWidget {
  Q_OBJECT
 public:
  StatsPanel(const Session& session, QWidget* parent);
  void refresh();

  static constexpr int kWidth = 80;
  // Wide enough for "mean ±swing" on one line (PanelTexts::meansShown).
  static constexpr int kMeansWidth = 150;
  int shownWidth() const { return session_.panels.meansShown ? kMeansWidth : kWidth; }
  // The text a label shows at design (heading, row caption or "0.000e0").
  static const char* designText(int index);
  // A coefficient without a reference to divide by.
  static constexpr const char* kNoCoefficient = "-";

 private:
  void addCoefficients(QVBoxLayout* layout);
  const Session& session_;
  std::array<QLabel*, 19> stats_{};
  std::array<QLabel*, 6> coefficients_{};  // below the areas, each under its caption
};

}  // namespace zpr::shell
