// picDialog: the strip below the viewport with the Tunnel, Model, Flow, Lighting
// and Grid frames and the log rtfLog, left to right. Qt layouts place them, so
// the frames keep their order and spacing at any font; a frame is never
// narrower than its design width. Where the window is too narrow (a laptop
// screen at 125 %) the frames scroll sideways and the log keeps its place at the
// right; where it is too low, they scroll up and down as well, so the viewport
// keeps its share. The strip shows what the session holds and reports the
// settings boxes being left; the window connects everything else.
#pragma once

#include <array>

#include <QWidget>

#include "app/app.h"
#include "core/session.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QScrollBar;
class QSlider;

namespace zpr::shell {

class LeaveLineEdit;

// The display controls of the Model, Flow, Lighting and Grid frames.
struct DisplayControls {
  QButtonGroup* modelModes = nullptr;  // optModel_0..2
  QCheckBox *normals = nullptr, *back = nullptr, *colors = nullptr;
  QLabel* transparencyLabel = nullptr;
  QSlider *transparency = nullptr, *intensity = nullptr;
  std::array<QScrollBar*, 3> lightBars{};
  std::array<LeaveLineEdit*, 3> lightBoxes{};
  QComboBox* property = nullptr;
  QButtonGroup* cutAxes = nullptr;  // optCut_0..2
  QScrollBar* cutBar = nullptr;
  QCheckBox *nearCells = nullptr, *farCells = nullptr, *particles = nullptr, *grid = nullptr;
  QButtonGroup* gridPlanes = nullptr;  // optGrid_0..2
  std::array<QLabel*, 3> axisLabels{};  // lblX, lblY, lblZ
};

class ControlStrip : public QWidget {
  Q_OBJECT
 public:
  ControlStrip(const Session& session, QWidget* parent);

  // The strip is never lower than this (pixels); larger fonts make it higher.
  static constexpr int kMinimumHeight = 200;

  QGroupBox* tunnelFrame() const { return tunnelFrame_; }
  QGroupBox* flowFrame() const { return flowFrame_; }
  LeaveLineEdit* settingsBox(Setting box) const { return boxes_[static_cast<int>(box)]; }
  const DisplayControls& display() const { return display_; }

  // The tunnel and time boxes and the run time, as the session holds them.
  void showSettings(const Session& s);
  void showRunTime(const Session& s);
  // The display controls as the session holds them, without their signals.
  void showDisplay(const Session& s);
  // The captions a row of the state table sets (an empty caption keeps the text).
  void showCaptions(const UiStateRow& row);
  // The log text, replaced or appended, scrolled to its end.
  void showLog(const QString& text, bool replaced);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The strip is never higher than this (pixels); the frames scroll inside it.
  void setHeightLimit(int pixels);
  // The frames' area, which scrolls.
  QScrollArea* framesArea() const { return frames_; }

 signals:
  // The user left a settings box (its text is still as typed).
  void settingsBoxLeft(Setting box);

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QGroupBox* createTunnelFrame(const Session& s);
  QGroupBox* createModelFrame();
  QGroupBox* createFlowFrame(const Session& s);
  QGroupBox* createLightingFrame();
  QGroupBox* createGridFrame();
  void createLog();
  QGroupBox* frame(const QString& caption, const QString& name);
  LeaveLineEdit* createSettingsBox(QWidget* parent, const QString& name, Setting box, const Session& s);
  // Width the frames need side by side.
  int framesWidth() const;

  QScrollArea* frames_ = nullptr;  // holds row_
  QWidget* row_ = nullptr;         // the five frames
  int heightLimit_ = QWIDGETSIZE_MAX;
  QGroupBox *tunnelFrame_ = nullptr, *flowFrame_ = nullptr;
  std::array<LeaveLineEdit*, kSettingCount> boxes_{};  // indexed by Setting
  QLineEdit* runTimeBox_ = nullptr;
  DisplayControls display_;
  QPlainTextEdit* log_ = nullptr;
};

}  // namespace zpr::shell
