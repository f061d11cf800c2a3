// A text box that reports when the user leaves it (the validate-on-leave event).
#pragma once

#include <QFocusEvent>
#include <QLineEdit>

namespace zpr::shell {

class LeaveLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 signals:
  void left();

 protected:
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    emit left();
  }
};

}  // namespace zpr::shell
