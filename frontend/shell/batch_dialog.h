// frmBatch, " Batch Run - Select Setup Folder & Files": a folder browser (the
// folder tree and the files of the chosen folder with their type), the batch
// list with "Add ->" and "<- Remove", the processor choice, "Run Batch" and
// "Close". The behaviour is BatchSelection's; this only shows it.
#pragma once

#include <optional>

#include <QDialog>

#include "app/batch_selection.h"

class QComboBox;
class QFileSystemModel;
class QListWidget;
class QPushButton;
class QTreeView;

namespace zpr::shell {

class BatchDialog : public QDialog {
  Q_OBJECT
 public:
  BatchDialog(BatchSelection& selection, QWidget* parent);

  // The plan of an accepted dialog ("Run Batch" with names in the list).
  const std::optional<BatchPlan>& plan() const { return plan_; }

  // Chooses a folder in the tree, as a click on it does.
  void chooseFolder(const QString& path);

  QTreeView* folderTree() const { return dirFile_; }
  QListWidget* fileList() const { return filFile_; }
  QListWidget* batchList() const { return lstFile_; }
  QComboBox* fileTypeBox() const { return cmbFileType_; }
  QComboBox* processorBox() const { return cmbProcType_; }
  QPushButton* addButton() const { return cmdAdd_; }
  QPushButton* removeButton() const { return cmdRemove_; }
  QPushButton* runButton() const { return cmdRunBatch_; }

 private:
  void createControls();
  void folderChanged();
  void showFiles();
  void showBatchList();
  void showButtons();
  void runBatch();

  BatchSelection& selection_;
  std::optional<BatchPlan> plan_;

  QFileSystemModel* folders_ = nullptr;
  QTreeView* dirFile_ = nullptr;
  QListWidget* filFile_ = nullptr;
  QComboBox* cmbFileType_ = nullptr;
  QListWidget* lstFile_ = nullptr;
  QComboBox* cmbProcType_ = nullptr;
  QPushButton *cmdAdd_ = nullptr, *cmdRemove_ = nullptr, *cmdRunBatch_ = nullptr, *cmdClose_ = nullptr;
};

}  // namespace zpr::shell
