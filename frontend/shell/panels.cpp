/*
 * Draws the two panels laid over the viewport: a colour scale with its values, and a list of
 * forces, moments, areas and coefficients. Both keep a reference to the session, which must
 * outlive them, and start hidden. After the session's panel texts change, refresh() must be called
 * to copy them into the labels and to show or hide the panel.
 */
#include "shell/panels.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/format.h"

namespace zpr::shell {

namespace {

// The legend is laid out in a space of 100 by 750 units stretched to the widget's size. paintEvent
// and placeLabels use the same scale, which keeps the labels beside their lines.
constexpr double kUserWidth = 100, kUserHeight = 750;
const QColor kPanelGrey(128, 128, 128);

// Red is in the lowest byte and the top byte is ignored: 0x00FF8040 gives red 64, green 128 and
// blue 255.
QColor unpack(std::uint32_t packed) {
  return QColor(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff);
}

QLabel* whiteLabel(QWidget* parent, const QString& name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(p);
  QFont f = label->font();
  f.setPointSizeF(7.5);
  label->setFont(f);
  return label;
}

void fillGrey(QWidget* w) {
  // A plain child widget does not paint its own background; without this the grey set below would
  // not show.
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, kPanelGrey);
  w->setPalette(p);
}

}  // namespace

LegendPanel::LegendPanel(const Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName("picScale");
  fillGrey(this);
  for (int i = 0; i < 11; ++i)
    scale_[i] = whiteLabel(this, QString("lblScale_%1").arg(i), QString::fromStdString(fmt::fixed(0.0, 3)));
  tagger_ = whiteLabel(this, "lblTagger", "Mach #");
  tagger_->setAlignment(Qt::AlignCenter);
  hide();
}

void LegendPanel::refresh() {
  const PanelTexts& t = session_.panels;
  // An empty text leaves the label's earlier value standing, unlike StatsPanel::refresh, which
  // puts the design text back.
  for (int i = 0; i < 11; ++i)
    if (!t.scaleLabels[i].empty()) scale_[i]->setText(QString::fromStdString(t.scaleLabels[i]));
  tagger_->setText(QString::fromStdString(t.tagger));
  setVisible(t.legendVisible);
  // The level colours are painted by paintEvent and are not part of the labels, so a change of
  // colours needs this repaint.
  update();
}

void LegendPanel::resizeEvent(QResizeEvent*) { placeLabels(); }

// Each value label sits right of the line that marks the top of its level.
void LegendPanel::placeLabels() {
  const double sx = width() / kUserWidth, sy = height() / kUserHeight;
  const int h = fontMetrics().height() + 2;
  for (int i = 0; i < 11; ++i) {
    const double y = i < 10 ? 65.0 * i + 28 : 678;
    scale_[i]->setGeometry(int(46 * sx), int(y * sy) - h / 2, width() - int(46 * sx), h);
  }
  tagger_->setGeometry(0, 0, width(), std::max(h, int(26 * sy)));
}

void LegendPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.scale(width() / kUserWidth, height() / kUserHeight);
  const auto& colors = session_.colors.levelColors;
  for (int i = 0; i < 10; ++i) {
    const QColor c = unpack(colors[i]);
    painter.fillRect(QRectF(15, 65.0 * i + 28, 15, 65), c);
    // A pen of width 0 stays one pixel wide whatever the scale.
    painter.setPen(QPen(c, 0));
    painter.drawLine(QLineF(30, 65.0 * i + 28, 45, 65.0 * i + 28));
  }
  // The eleventh colour has no box; it marks the lower end of the last one, at 28 + 10 * 65 = 678.
  painter.setPen(QPen(unpack(colors[10]), 0));
  painter.drawLine(QLineF(15, 678, 45, 678));
}

const char* StatsPanel::designText(int index) {
  // Headings stand at 0, 7 and 14, each followed by pairs of caption and value. The constructor
  // relies on these positions, and refresh() falls back on these texts.
  static constexpr std::array<const char*, 19> kDesign{
      "Force (N)",   "   -X  Drag :", "0.000e0", "   +Y  Left :",  "0.000e0", "   +Z  Lift :", "0.000e0",
      "Moment (Nm)", "   +X  Roll :", "0.000e0", "   +Y  Pitch :", "0.000e0", "   +Z  Yaw :",  "0.000e0",
      "Area (m²)",   "   XY  Top :",  "0.000e0", "   YZ  Front :", "0.000e0"};
  return index >= 0 && index < 19 ? kDesign[index] : "";
}

StatsPanel::StatsPanel(const Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName("picStats");
  fillGrey(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 8, 2, 8);
  layout->setSpacing(1);
  for (int i = 0; i < 19; ++i) {
    stats_[i] = whiteLabel(this, QString("lblStats_%1").arg(i), QString::fromUtf8(designText(i)));
    const bool heading = i == 0 || i == 7 || i == 14;
    if (heading) {
      if (i > 0) layout->addSpacing(10);
      QFont f = stats_[i]->font();
      f.setBold(true);
      stats_[i]->setFont(f);
    }
    // Values are recognised by their design text, so this string must stay equal to the one in
    // designText, or the numbers lose their right alignment.
    const bool value = std::string(designText(i)) == "0.000e0";
    stats_[i]->setAlignment(value ? Qt::AlignRight : Qt::AlignLeft);
    layout->addWidget(stats_[i]);
  }
  addCoefficients(layout);
  layout->addStretch(1);
  hide();
}

// The coefficients of the forces and moments above, from the dynamic pressure
// and the front area (and the body's length for the moments).
void StatsPanel::addCoefficients(QVBoxLayout* layout) {
  static constexpr std::array<const char*, 6> kCaptions{"   CD :", "   CY :", "   CL :",
                                                        "   Cl :", "   Cm :", "   Cn :"};
  layout->addSpacing(10);
  QLabel* heading = whiteLabel(this, "lblCoef_Head", "Coefficient");
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  layout->addWidget(heading);
  for (int k = 0; k < 6; ++k) {
    layout->addWidget(whiteLabel(this, QString("lblCoefCaption_%1").arg(k), kCaptions[k]));
    coefficients_[k] = whiteLabel(this, QString("lblCoef_%1").arg(k), kNoCoefficient);
    coefficients_[k]->setAlignment(Qt::AlignRight);
    layout->addWidget(coefficients_[k]);
  }
}

void StatsPanel::refresh() {
  const PanelTexts& t = session_.panels;
  for (int i = 0; i < 19; ++i)
    stats_[i]->setText(t.stats[i].empty() ? QString::fromUtf8(designText(i)) : QString::fromStdString(t.stats[i]));
  for (int k = 0; k < 6; ++k)
    coefficients_[k]->setText(t.coefficients[k].empty() ? QString(kNoCoefficient)
                                                         : QString::fromStdString(t.coefficients[k]));
  setVisible(t.statsVisible);
}

}  // namespace zpr::shell
