// The Ui port implemented with Qt: message boxes, pointer, event processing,
// file and colour dialogs, the modal dialogs and the clock window. Widget
// updates go to the main window.
#pragma once

#include <QPointer>

#include "core/session.h"
#include "app/ui.h"
#include "shell/dialogs.h"

namespace zpr::shell {

class MainWindow;

class QtUi : public Ui {
 public:
  QtUi(Session& session, MainWindow& window);
  ~QtUi() override;

  void logChanged(const std::string& text, bool replaced) override;
  MsgAnswer message(MsgIcon icon, MsgButtons buttons, const std::string& title, const std::string& text,
                    bool beep = false) override;
  void beep() override;
  void setBusy(bool busy) override;
  void processEvents() override;
  void notify(Notice what) override;
  std::string askOpenFile(const std::string& title, const std::string& filter, const std::string& folder) override;
  std::string askSaveFile(const std::string& title, const std::string& filter, const std::string& folder) override;
  std::optional<std::string> askText(const std::string& title, const std::string& label,
                                     const std::string& text) override;
  std::optional<std::uint32_t> askColor() override;
  void runDimensionsDialog(DimensionsDialogState& dialog) override;
  void runAttitudeDialog() override;
  void clockOpen() override;
  void clockUpdate(const std::string& cpuText, const std::string& runText) override;
  void clockClose() override;
  int openDocument(const std::string& path) override;

  ClockWindow* clockWindow() const { return clock_; }

 private:
  // Runs a modal interaction under the normal pointer, whatever the command
  // left behind, and puts the hourglass back afterwards.
  template <class F>
  auto modal(F&& show) {
    const bool wasBusy = busy_;
    if (wasBusy) setBusy(false);
    auto result = show();
    if (wasBusy) setBusy(true);
    return result;
  }

  Session& session_;
  MainWindow& window_;
  bool busy_ = false;
  QPointer<ClockWindow> clock_;
};

// "Text (*.ext)|*.ext|..." into Qt's "Text (*.ext);;..." form.
QString qtFileFilter(const std::string& filter);
// Lines separated by CR as shown in a widget.
QString displayText(const std::string& text);

}  // namespace zpr::shell
