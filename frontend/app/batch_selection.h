// The behaviour of the batch dialog (frmBatch) apart from its widgets: the
// folder whose files are listed, the file type, the candidate name, the sorted
// batch list with its two buttons, the processor choice and "Run Batch".
// The shell shows it and forwards each control event here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "app/ui.h"

namespace zpr {

// What "Run Batch" hands to the driver: the setup files' folder and their names
// in the order of the batch list.
struct BatchPlan {
  std::filesystem::path folder;
  std::vector<std::string> files;
};

class BatchSelection {
 public:
  static constexpr int kMaxFiles = 100;
  static constexpr int kAllFiles = 0;    // "All Files  (*.*)"
  static constexpr int kSetupFiles = 1;  // "Setup Files  (*.stp)"

  // Opening: lists `folder` with the "Setup Files" type and an empty batch list.
  BatchSelection(Session& s, Ui& ui, std::filesystem::path folder);

  // The folder box: a new folder is listed and empties the batch list.
  void setFolder(const std::filesystem::path& folder);
  const std::filesystem::path& folder() const { return folder_; }

  static std::vector<std::string> fileTypeNames();
  void setFileType(int index);
  int fileType() const { return fileType_; }
  // Names of the folder's regular files that match the type, sorted.
  std::vector<std::string> folderFiles() const;

  // A click in the file list, and a click in the batch list.
  void clickFile(const std::string& name);
  void clickListed(const std::string& name);
  const std::string& candidate() const { return candidate_; }

  // "Add ->": the candidate's header is tested (with its message when refused)
  // before it joins the list. "<- Remove": the selected name leaves it.
  void add();
  void remove();
  const std::vector<std::string>& batchList() const { return list_; }
  bool addEnabled() const { return addEnabled_; }
  bool removeEnabled() const { return removeEnabled_; }

  // The processor list: the two CPU items, and the GPU item for any CUDA device.
  std::vector<std::string> processorChoices() const;
  int processorIndex() const { return static_cast<int>(session_.settings.processor) - 1; }
  void chooseProcessor(int index);

  // "Run Batch": the plan when the dialog closes and the batch starts; nullopt
  // when it stays (an empty list, or more names than a batch takes).
  std::optional<BatchPlan> runBatch();

 private:
  Session& session_;
  Ui& ui_;
  std::filesystem::path folder_;
  int fileType_ = kSetupFiles;
  std::string candidate_;
  std::vector<std::string> list_;
  bool addEnabled_ = false, removeEnabled_ = false;
};

// File, "Run Batch" before the dialog shows: the setup folder to list and the
// processor preselected (multi-core CPU without a CUDA device, else the GPU).
std::filesystem::path PrepareBatchDialog(Session& s, Ui& ui);

// The warning about the output folder, shown once the dialog has closed.
void ShowBatchOutputWarning(Session& s, Ui& ui);

// Orders names as the batch list keeps them: letters without regard to case,
// then byte order.
bool BatchNameLess(const std::string& a, const std::string& b);

}  // namespace zpr
