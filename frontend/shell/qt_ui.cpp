/*
 * Carries out the core's requests to the user with Qt widgets and hands log text and notices on to
 * the main window. Strings cross the boundary as std::string and are converted here, with
 * displayText and qtFileFilter adapting line breaks and filter syntax. Message boxes and dialogs
 * run inside modal(), which lifts the hourglass through setBusy for as long as they are open and
 * then restores it. busy_ is therefore the shared state that must match the override cursor. The
 * clock window is separate and modeless: clockOpen has to come before clockUpdate or clockClose
 * has an effect.
 */
#include "shell/qt_ui.h"

#include <QApplication>
#include <QColorDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "shell/dialogs.h"
#include "shell/main_window.h"

namespace zpr::shell {

// Walks the parts in pairs, description then pattern. "Data|*.a;*.b|Text (*.c)|*.c" becomes "Data
// (*.a *.b);;Text (*.c)": a description that already has a parenthesis keeps its own pattern.
QString qtFileFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    const QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
    if (!pattern.isEmpty() && !description.contains('('))
      description += " (" + QString(pattern).replace(';', ' ') + ")";
    // A trailing '|' leaves an empty last part, which must not become a filter entry.
    if (!description.isEmpty()) out << description;
  }
  return out.join(";;");
}

QString displayText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace('\r', '\n');
  return s;
}

QtUi::QtUi(Session& session, MainWindow& window) : session_(session), window_(window) {}

QtUi::~QtUi() {
  // The override cursor belongs to the application, so it would outlive this object.
  if (busy_) QApplication::restoreOverrideCursor();
}

void QtUi::logChanged(const std::string& text, bool replaced) { window_.showLog(displayText(text), replaced); }

MsgAnswer QtUi::message(MsgIcon icon, MsgButtons buttons, const std::string& title, const std::string& text,
                        bool beepFirst) {
  if (beepFirst) QApplication::beep();
  QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
  switch (icon) {
    case MsgIcon::None: qtIcon = QMessageBox::NoIcon; break;
    case MsgIcon::Critical: qtIcon = QMessageBox::Critical; break;
    case MsgIcon::Question: qtIcon = QMessageBox::Question; break;
    case MsgIcon::Exclamation: qtIcon = QMessageBox::Warning; break;
    case MsgIcon::Information: qtIcon = QMessageBox::Information; break;
  }
  QMessageBox::StandardButtons qtButtons = QMessageBox::Ok;
  if (buttons == MsgButtons::OkCancel) qtButtons = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == MsgButtons::YesNo) qtButtons = QMessageBox::Yes | QMessageBox::No;

  QMessageBox box(qtIcon, QString::fromStdString(title), displayText(text), qtButtons, &window_);
  box.setObjectName("msgBox");
  const int answer = modal([&] { return box.exec(); });
  switch (answer) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Ok: return MsgAnswer::Ok;
    // Any other result counts as declining: No for a YesNo box, otherwise Cancel, even when Ok was
    // the only button.
    default: return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
  }
}

void QtUi::beep() { QApplication::beep(); }

void QtUi::setBusy(bool busy) {
  // Qt stacks override cursors, so a second push for the same state would survive the single
  // restore.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// User input is included, so handlers may run, and change the session, before this returns.
void QtUi::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtUi::notify(Notice what) { window_.onNotice(what); }

std::string QtUi::askOpenFile(const std::string& title, const std::string& filter, const std::string& folder) {
  return modal([&] {
    return QFileDialog::getOpenFileName(&window_, QString::fromStdString(title), QString::fromStdString(folder),
                                        qtFileFilter(filter))
        .toStdString();
  });
}

std::string QtUi::askSaveFile(const std::string& title, const std::string& filter, const std::string& folder) {
  return modal([&] {
    return QFileDialog::getSaveFileName(&window_, QString::fromStdString(title), QString::fromStdString(folder),
                                        qtFileFilter(filter))
        .toStdString();
  });
}

std::optional<std::string> QtUi::askText(const std::string& title, const std::string& label, const std::string& text) {
  bool ok = false;
  const QString typed = modal([&] {
    return QInputDialog::getText(&window_, QString::fromStdString(title), displayText(label), QLineEdit::Normal,
                                 QString::fromStdString(text), &ok);
  });
  // Tells a cancelled dialog from an accepted empty text.
  if (!ok) return std::nullopt;
  return typed.toStdString();
}

std::optional<std::uint32_t> QtUi::askColor() {
  const QColor c = modal([&] { return QColorDialog::getColor(Qt::white, &window_); });
  if (!c.isValid()) return std::nullopt;
  // Red is the low byte, then green, then blue: (255, 128, 0) gives 255 + 256 * 128 = 33023.
  return static_cast<std::uint32_t>(c.red()) + 256u * static_cast<std::uint32_t>(c.green()) +
         65536u * static_cast<std::uint32_t>(c.blue());
}

void QtUi::runDimensionsDialog(DimensionsDialogState& dialog) {
  if (dialog.closesAtOnce) return;
  ScaleDialog scale(dialog, &window_);
  // The dialog's result code is dropped, but the lambda must return a value because modal() stores
  // it.
  modal([&] { return scale.exec(); });
}

void QtUi::runAttitudeDialog() {
  AngleDialog angles(session_, *this, &window_);
  modal([&] { return angles.exec(); });
}

void QtUi::clockOpen() {
  // Created once and reused, since clockClose only hides it; the QPointer turns null if the window
  // is destroyed, and the next call builds another.
  if (!clock_) clock_ = new ClockWindow(&window_);
  clock_->showTimes("0-00:00:00", "0.000000");
  placeOnScreen(clock_, 400, 8);  // 6000 and 120 twips
  clock_->show();
}

void QtUi::clockUpdate(const std::string& cpuText, const std::string& runText) {
  if (!clock_) return;
  clock_->showTimes(QString::fromStdString(cpuText), QString::fromStdString(runText));
  // Paints at once, without waiting for the event loop that a running computation may hold up.
  clock_->repaint();
}

void QtUi::clockClose() {
  if (clock_) clock_->hide();
}

// Returns 0 when the desktop accepted the request, 1 when the path is not an existing file (a
// folder included), 2 when opening was refused.
int QtUi::openDocument(const std::string& path) {
  const QString file = QString::fromStdString(path);
  if (!QFileInfo(file).isFile()) return 1;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file)) ? 0 : 2;
}

}  // namespace zpr::shell
