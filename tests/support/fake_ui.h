// A scripted Ui for tests: records what the core shows and answers from queues.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dialogs.h"
#include "app/ui.h"

namespace zpr::testing {

// Stands in for the user interface, so that core code which opens dialogs runs without a window or
// a person. A test first fills the answer queues and sets the script callbacks, then runs the
// core, which calls the overrides; these take the next queued answer or fall back to a default.
// Queues are used up front first, so answers must be queued in the order the core asks. The
// recorded lists accumulate over the object's life, except the log, which a replacement restarts.
class FakeUi : public Ui {
 public:
  struct Message {
    MsgIcon icon;
    MsgButtons buttons;
    std::string title, text;
    bool beep;
  };

  // Scripted answers; when a queue is empty the defaults below apply.
  std::deque<MsgAnswer> answers;  // default: Ok for Ok/OkCancel, Yes for YesNo
  std::deque<std::string> openFiles, saveFiles;  // default: "" (cancel)
  // The outer queue and the inner optional differ: queue a nullopt to cancel one dialog and still
  // answer the next.
  std::deque<std::optional<std::uint32_t>> colors;  // default: nullopt (cancel)
  std::deque<std::optional<std::string>> texts;     // default: nullopt (cancel)
  std::function<void(DimensionsDialogState&)> dimensionsScript;  // default: close at once
  std::function<void()> attitudeScript;                          // default: nothing
  std::function<void()> onProcessEvents;                         // e.g. click Stop Test
  int openDocumentResult = 0;

  // What happened.
  std::vector<std::string> logChunks;
  std::vector<Message> messages;
  std::vector<Notice> notices;
  std::vector<std::string> clockEvents;
  std::vector<std::string> openedDocuments;
  // Shared by the open, save and text dialogs, so it also shows their order among each other; the
  // colour dialog leaves no entry.
  std::vector<std::string> dialogTitles;
  std::vector<std::string> openFilters;  // of the open-file dialogs
  int beeps = 0;
  int processEventsCalls = 0;
  bool busy = false;

  void logChanged(const std::string& text, bool replaced) override {
    // A replacement makes the earlier chunks obsolete, so the new text becomes the first one.
    if (replaced) logChunks.clear();
    logChunks.push_back(text);
  }
  MsgAnswer message(MsgIcon icon, MsgButtons buttons, const std::string& title, const std::string& text,
                    bool beepFirst) override {
    messages.push_back({icon, buttons, title, text, beepFirst});
    // The queued answer is not checked against the buttons. One left over from an earlier step
    // goes to the next message and shifts those after it.
    if (!answers.empty()) {
      MsgAnswer a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
  }
  void beep() override { ++beeps; }
  void setBusy(bool b) override { busy = b; }
  void processEvents() override {
    // Counted before the callback, which can thus act on a given round: on the third call it reads
    // 3.
    ++processEventsCalls;
    if (onProcessEvents) onProcessEvents();
  }
  void notify(Notice what) override { notices.push_back(what); }
  std::string askOpenFile(const std::string& title, const std::string& filter, const std::string&) override {
    dialogTitles.push_back(title);
    openFilters.push_back(filter);
    return pop(openFiles);
  }
  std::string askSaveFile(const std::string& title, const std::string&, const std::string&) override {
    dialogTitles.push_back(title);
    return pop(saveFiles);
  }
  std::optional<std::string> askText(const std::string& title, const std::string&, const std::string&) override {
    dialogTitles.push_back(title);
    if (texts.empty()) return std::nullopt;
    auto t = texts.front();
    texts.pop_front();
    return t;
  }
  std::optional<std::uint32_t> askColor() override {
    if (colors.empty()) return std::nullopt;
    auto c = colors.front();
    colors.pop_front();
    return c;
  }
  void runDimensionsDialog(DimensionsDialogState& d) override {
    // A dialog marked to close at once never reaches the script, even if one is set.
    if (dimensionsScript && !d.closesAtOnce) dimensionsScript(d);
  }
  void runAttitudeDialog() override {
    if (attitudeScript) attitudeScript();
  }
  void clockOpen() override { clockEvents.push_back("open"); }
  void clockUpdate(const std::string& cpu, const std::string& run) override {
    clockEvents.push_back("update " + cpu + " " + run);
  }
  void clockClose() override { clockEvents.push_back("close"); }
  int openDocument(const std::string& path) override {
    openedDocuments.push_back(path);
    return openDocumentResult;
  }

  // Searches the whole history, not just the latest notice.
  bool noticed(Notice n) const {
    for (Notice x : notices)
      if (x == n) return true;
    return false;
  }
  // Texts of all messages shown so far.
  std::vector<std::string> messageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
  }

 private:
  static std::string pop(std::deque<std::string>& q) {
    if (q.empty()) return {};
    std::string v = q.front();
    q.pop_front();
    return v;
  }
};

}  // namespace zpr::testing
