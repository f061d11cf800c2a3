/*
 * Shows a BatchSelection in a modal window and passes the user's actions back to it. A click, a
 * new folder or another file type goes to selection_ first, and the lists and the Add and Remove
 * buttons are then redrawn from its answers. The constructor builds and connects the controls
 * before it chooses the starting folder, because that choice runs through folderChanged() like a
 * later one. Run Batch asks selection_ for a plan, and getting one closes the dialog as accepted.
 */
#include "shell/batch_dialog.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace zpr::shell {

namespace {

// CustomizeWindowHint drops the window's default hints, so the title and the close button have to
// be named again here.
constexpr Qt::WindowFlags kFixedDialog =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

QPushButton* button(QWidget* parent, const QString& caption, const QString& name) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

QListWidget* nameList(QWidget* parent, const QString& name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setMinimumSize(200, 220);
  return list;
}

// A label that names the control after it, as a person (and a screen reader) reads it.
QLabel* caption(QWidget* parent, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// The selection is held by reference and must outlive the dialog.
BatchDialog::BatchDialog(BatchSelection& selection, QWidget* parent)
    : QDialog(parent, kFixedDialog), selection_(selection) {
  setObjectName("frmBatch");
  setWindowTitle(" Batch Run - Select Setup Folder & Files");
  setModal(true);
  createControls();

  // An unknown folder makes chooseFolder() return early, so showButtons() is called here as well
  // to give the buttons a defined state.
  chooseFolder(QString::fromStdString(selection_.folder().string()));
  showButtons();
  resize(sizeHint());
  if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
}

void BatchDialog::createControls() {
  folders_ = new QFileSystemModel(this);
  folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  folders_->setRootPath("/");
  dirFile_ = new QTreeView(this);
  dirFile_->setObjectName("dirFile");
  dirFile_->setModel(folders_);
  // Column 0 holds the folder's name; the model's further columns (size, type, date) are hidden.
  for (int column = 1; column < folders_->columnCount(); ++column) dirFile_->hideColumn(column);
  dirFile_->header()->hide();
  dirFile_->setMinimumSize(240, 220);

  filFile_ = nameList(this, "filFile");
  cmbFileType_ = new QComboBox(this);
  cmbFileType_->setObjectName("cmbFileType");
  for (const std::string& name : BatchSelection::fileTypeNames()) cmbFileType_->addItem(QString::fromStdString(name));
  // Set before the signals are connected, so showing the stored file type does not count as a new
  // choice.
  cmbFileType_->setCurrentIndex(selection_.fileType());

  lstFile_ = nameList(this, "lstFile");
  cmbProcType_ = new QComboBox(this);
  cmbProcType_->setObjectName("cmbProcType");
  for (const std::string& name : selection_.processorChoices()) cmbProcType_->addItem(QString::fromStdString(name));
  cmbProcType_->setCurrentIndex(selection_.processorIndex());

  cmdAdd_ = button(this, "Add ->", "cmdAdd");
  cmdRemove_ = button(this, "<- Remove", "cmdRemove");
  cmdRunBatch_ = button(this, "Run Batch", "cmdRunBatch");
  cmdRunBatch_->setDefault(true);
  cmdClose_ = button(this, "Close", "cmdClose");

  // Columns hold the tree, the files, the Add and Remove buttons and the batch list; the bottom
  // row spans all four.
  auto* grid = new QGridLayout(this);
  grid->addWidget(caption(this, "Folders:", dirFile_), 0, 0);
  grid->addWidget(dirFile_, 1, 0);
  grid->addWidget(caption(this, "File Name:", filFile_), 0, 1);
  grid->addWidget(filFile_, 1, 1);
  grid->addWidget(caption(this, "List Files of Type:", cmbFileType_), 2, 1);
  grid->addWidget(cmbFileType_, 3, 1);

  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(cmdAdd_);
  middle->addWidget(cmdRemove_);
  middle->addStretch(1);
  grid->addLayout(middle, 1, 2);

  grid->addWidget(caption(this, "Batch Selection:", lstFile_), 0, 3);
  grid->addWidget(lstFile_, 1, 3);
  grid->addWidget(caption(this, "Processor Choice:", cmbProcType_), 2, 3);
  grid->addWidget(cmbProcType_, 3, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdRunBatch_);
  buttons->addWidget(cmdClose_);
  grid->addLayout(buttons, 4, 0, 1, 4);

  // setModel() gives the view a new selection model, so this connection must come after it.
  connect(dirFile_->selectionModel(), &QItemSelectionModel::currentChanged, this, &BatchDialog::folderChanged);
  connect(cmbFileType_, &QComboBox::currentIndexChanged, this, [this](int index) {
    selection_.setFileType(index);
    showFiles();
    showButtons();
  });
  connect(filFile_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    selection_.clickFile(item->text().toStdString());
    // Clearing the other list leaves a selection in one list at a time; clearSelection() sends no
    // itemClicked, so the two handlers do not call each other.
    lstFile_->clearSelection();
    showButtons();
  });
  connect(lstFile_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    selection_.clickListed(item->text().toStdString());
    filFile_->clearSelection();
    showButtons();
  });
  connect(cmdAdd_, &QPushButton::clicked, this, [this] {
    selection_.add();
    showBatchList();
    showButtons();
  });
  connect(cmdRemove_, &QPushButton::clicked, this, [this] {
    selection_.remove();
    showBatchList();
    showButtons();
  });
  // activated comes from the user's choice and not from setCurrentIndex().
  connect(cmbProcType_, &QComboBox::activated, this, [this](int index) { selection_.chooseProcessor(index); });
  connect(cmdRunBatch_, &QPushButton::clicked, this, &BatchDialog::runBatch);
  connect(cmdClose_, &QPushButton::clicked, this, &BatchDialog::reject);
}

// Moving to another folder already runs folderChanged() through the tree's signal; the direct call
// at the end then finds the folder unchanged and just lists the files again.
void BatchDialog::chooseFolder(const QString& path) {
  const QModelIndex index = folders_->index(path);
  if (!index.isValid()) return;
  dirFile_->setCurrentIndex(index);
  dirFile_->scrollTo(index);
  dirFile_->expand(index);
  // The same folder again changes nothing in the tree; it is listed all the same.
  folderChanged();
}

void BatchDialog::folderChanged() {
  const QString path = folders_->filePath(dirFile_->currentIndex());
  if (path.isEmpty()) return;
  // The batch list is redrawn when the folder really differs; the file list is refreshed either
  // way.
  if (std::filesystem::path(path.toStdString()) != selection_.folder()) {
    selection_.setFolder(path.toStdString());
    showBatchList();
  }
  showFiles();
  showButtons();
}

void BatchDialog::showFiles() {
  filFile_->clear();
  for (const std::string& name : selection_.folderFiles()) filFile_->addItem(QString::fromStdString(name));
}

void BatchDialog::showBatchList() {
  lstFile_->clear();
  for (const std::string& name : selection_.batchList()) lstFile_->addItem(QString::fromStdString(name));
}

// Run Batch stays enabled even with an empty list; runBatch() deals with that case.
void BatchDialog::showButtons() {
  cmdAdd_->setEnabled(selection_.addEnabled());
  cmdRemove_->setEnabled(selection_.removeEnabled());
}

void BatchDialog::runBatch() {
  // The plan is stored before accept(), so the caller can read it through plan() once the dialog
  // has closed. Without a plan the dialog stays open.
  plan_ = selection_.runBatch();
  if (plan_) accept();
}

}  // namespace zpr::shell
