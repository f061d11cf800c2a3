// The modal dialogs frmScale ("Dimensions & Units") and frmAngle ("Attitude
// Angles"), and the clock window frmTime. They only show controls and forward
// each event to the core's dialog functions.
#pragma once

#include <array>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSlider>
#include <QWidget>

#include "core/session.h"
#include "app/ui.h"
#include "app/dialogs.h"
#include "shell/line_edit.h"

namespace zpr::shell {

class ScaleDialog : public QDialog {
  Q_OBJECT
 public:
  ScaleDialog(DimensionsDialogState& state, QWidget* parent);
  LeaveLineEdit* box(int axis) const { return boxes_[axis]; }
  QComboBox* unitList() const { return unit_; }

 public slots:
  void accept() override;

 private:
  void validate(int axis);
  void showBoxes();

  DimensionsDialogState& state_;
  QComboBox* unit_ = nullptr;
  std::array<LeaveLineEdit*, 3> boxes_{};
};

class AngleDialog : public QDialog {
  Q_OBJECT
 public:
  AngleDialog(Session& session, Ui& ui, QWidget* parent);
  QSlider* slider(int axis) const { return sliders_[axis]; }

 private:
  void showAngles();
  void reset();

  Session& session_;
  Ui& ui_;
  std::array<QSlider*, 3> sliders_{};
  std::array<QLabel*, 3> values_{};
};

class ClockWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ClockWindow(QWidget* parent);
  void showTimes(const QString& cpu, const QString& run);

 private:
  QLabel* cpu_ = nullptr;
  QLabel* run_ = nullptr;
};

// Places a window at a point given in pixels from the top left of the screen.
void placeOnScreen(QWidget* w, int left, int top);

}  // namespace zpr::shell
