// The batch dialog as a user meets it: the folder browser and its file types,
// the batch list with its limit and candidate tests, the processor choice and
// "Run Batch". Message boxes go to a scripted Ui.
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/batch_selection.h"
#include "shell/batch_dialog.h"
#include "support/fake_ui.h"

using namespace zpr;
using zpr::shell::BatchDialog;

namespace {

namespace fs = std::filesystem;

// The first 15 bytes of a setup file: text item, tag, version, resolution.
std::string header(const char* tag = "stp", std::int32_t version = 12, std::int32_t resolution = 250) {
  // The array supplies the first four bytes, and its 3 agrees with the three-letter tag that
  // follows. With the two 4-byte numbers that makes 4 + 3 + 8 = 15, so a tag of another length
  // would break the layout.
  std::string b = {8, 0, 3, 0};
  b += tag;
  // Both numbers go out lowest byte first: 250 becomes fa 00 00 00 and 500 becomes f4 01 00 00.
  // Shifting the unsigned copy keeps the result the same on every machine.
  for (std::int32_t v : {version, resolution})
    for (int k = 0; k < 4; ++k) b.push_back(char((std::uint32_t(v) >> (8 * k)) & 0xff));
  return b;
}

// Binary mode matters because a version of 10 contains the byte 0a, which text mode may expand on
// some platforms. The temporary stream closes at the end of the statement, so the file is complete
// when the function returns.
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

QStringList texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Demands exactly one row of that name, so a missing or doubled entry fails here. QVERIFY2 returns
// from this helper only: the failure is recorded, but the calling test goes on.
void click(QListWidget* list, const QString& name) {
  const auto found = list->findItems(name, Qt::MatchExactly);
  QVERIFY2(found.size() == 1, qPrintable(name));
  // The row's rectangle is in viewport coordinates, so a row far down a list of over a hundred
  // names must be scrolled into view before its centre can be hit. The click goes to the viewport
  // because item views receive their mouse events there.
  list->scrollToItem(found[0]);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
}

// The dialog opened on a folder, with a scripted Ui for its message boxes.
struct Opened {
  // The order of these members is the order of construction: the selection takes the session and
  // the Ui, and the dialog takes the selection. Destruction runs the other way, so the dialog goes
  // first.
  Session s;
  testing::FakeUi ui;
  BatchSelection selection;
  BatchDialog dialog;
  explicit Opened(const fs::path& folder) : selection(s, ui, folder), dialog(selection, nullptr) { dialog.show(); }
};

}  // namespace

// The folder tree is written once and only read afterwards. The list tests open a dialog of their
// own, so no selection or batch list carries over from one to the next.
class BatchDialogTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  fs::path root() const { return dir_.path().toStdString(); }

 private slots:
  // Qt Test runs this before the other slots. It writes 101 good setups, one more than the batch
  // list takes. Their numbers all have four digits, so sorting by text is also sorting by number.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    fs::create_directories(root() / "STP");
    fs::create_directories(root() / "other");
    for (int i = 0; i < 101; ++i) write(root() / "STP" / ("case" + std::to_string(1000 + i) + ".stp"), header());
    write(root() / "STP" / "Notes.txt", "a note");
    write(root() / "STP" / "zz-test.stp", header("tst"));
    // Wrong in both version and resolution, to show which of the two messages wins.
    write(root() / "STP" / "zz-old.stp", header("stp", 10, 125));
    write(root() / "STP" / "zz-edition.stp", header("stp", 12, 500));
    // Ten bytes hold the four leading bytes, the whole tag and three of the four version bytes.
    // The tag test can pass, and the read then fails inside the version.
    write(root() / "STP" / "zz-short.stp", header().substr(0, 10));
    write(root() / "STP" / "zz-empty.stp", "");
    write(root() / "other" / "wing.stp", header());
  }

  void theListTakesAHundredSortedNamesAndNoNameTwice() {
    Opened opened(root() / "STP");
    BatchDialog& dialog = opened.dialog;
    const testing::FakeUi& ui = opened.ui;
    QVERIFY(!dialog.addButton()->isEnabled());
    QVERIFY(!dialog.removeButton()->isEnabled());

    // Added from the last to the first, kept in sorted order.
    for (int i = 99; i >= 0; --i) {
      // Each round needs a fresh click, because a name just added is in the batch list and may not
      // be added again. That is why the button must be off at the end of the round.
      click(dialog.fileList(), QString("case%1.stp").arg(1000 + i));
      QVERIFY(dialog.addButton()->isEnabled());
      dialog.addButton()->click();
      QVERIFY(!dialog.addButton()->isEnabled());
    }
    QCOMPARE(dialog.batchList()->count(), 100);
    QCOMPARE(dialog.batchList()->item(0)->text(), QString("case1000.stp"));
    QCOMPARE(dialog.batchList()->item(99)->text(), QString("case1099.stp"));
    QVERIFY(ui.messages.empty());

    click(dialog.fileList(), "case1100.stp");  // the 101st
    QVERIFY(!dialog.addButton()->isEnabled());
    // QAbstractButton ignores click() while disabled, so this checks that the limit holds and no
    // message appears in place of the 101st name.
    dialog.addButton()->click();
    QCOMPARE(dialog.batchList()->count(), 100);

    // Remove one: the 101st name fits now, a listed one still does not.
    click(dialog.batchList(), "case1050.stp");
    QVERIFY(dialog.removeButton()->isEnabled());
    // The file list still has case1100 chosen and the batch list still holds 100 names, so
    // choosing a row for removal must not enable adding.
    QVERIFY(!dialog.addButton()->isEnabled());
    dialog.removeButton()->click();
    QVERIFY(!dialog.removeButton()->isEnabled());
    QCOMPARE(dialog.batchList()->count(), 99);
    // With 99 names there is room, so only the duplicate rule can keep the button off here. The
    // next click, on a name not listed, shows that the room is really there.
    click(dialog.fileList(), "case1000.stp");
    QVERIFY(!dialog.addButton()->isEnabled());
    click(dialog.fileList(), "case1100.stp");
    QVERIFY(dialog.addButton()->isEnabled());
  }

  // The texts are compared character by character, including the trailing blanks and the \r line
  // ends, so they must match the program's strings exactly. A text file, a foreign tag and an
  // empty file share one message.
  void candidatesThatAreNoUsableSetupGiveTheirMessageAndStayOut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString wrongKind = "The selected file is not a Setup file!     \rPlease try again. \r";
    QTest::newRow("text file") << "Notes.txt" << " Ventaris  -  Error" << wrongKind;
    QTest::newRow("test file") << "zz-test.stp" << " Ventaris  -  Error" << wrongKind;
    QTest::newRow("empty file") << "zz-empty.stp" << " Ventaris  -  Error" << wrongKind;
    // The version is judged before the resolution: this file has 10 and 125, and only the version
    // message may come.
    QTest::newRow("old version, other edition too")
        << "zz-old.stp" << " Ventaris  -  Error"
        << "The selected Setup file was saved by a previous version\rof Ventaris and does not have the required file "
           "format. \r\rPlease try loading another Setup file. \r";
    QTest::newRow("other edition") << "zz-edition.stp" << " Ventaris  -  Error"
                                   << "The selected Setup file was saved by another edition   \rof Ventaris and has a "
                                      "different tunnel resolution. \r\rPlease try loading another Setup file. \r";
    QTest::newRow("cut short") << "zz-short.stp" << " Ventaris Error #62" << "Setup file invalid. Unable to read!   ";
  }
  void candidatesThatAreNoUsableSetupGiveTheirMessageAndStayOut() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, text);
    Opened opened(root() / "STP");
    BatchDialog& dialog = opened.dialog;
    const testing::FakeUi& ui = opened.ui;
    // The setup filter hides Notes.txt, so the list is switched to all files before the click.
    dialog.fileTypeBox()->setCurrentIndex(0);  // All Files
    click(dialog.fileList(), name);
    dialog.addButton()->click();
    QCOMPARE(dialog.batchList()->count(), 0);
    // One message exactly: a file that fails two tests must not be reported twice.
    QCOMPARE(int(ui.messages.size()), 1);
    QCOMPARE(QString::fromStdString(ui.messages[0].title), title);
    QCOMPARE(QString::fromStdString(ui.messages[0].text), text);
    QCOMPARE(ui.messages[0].icon, MsgIcon::Critical);
  }

  void theFileTypeChoosesTheListedFilesAndAnotherFolderEmptiesTheList() {
    Opened opened(root() / "STP");
    BatchDialog& dialog = opened.dialog;
    const testing::FakeUi& ui = opened.ui;
    QCOMPARE(dialog.fileTypeBox()->currentText(), QString("Setup Files  (*.stp)"));
    QCOMPARE(dialog.fileTypeBox()->itemText(0), QString("All Files  (*.*)"));
    QVERIFY(!texts(dialog.fileList()).contains("Notes.txt"));
    dialog.fileTypeBox()->setCurrentIndex(0);
    QVERIFY(texts(dialog.fileList()).contains("Notes.txt"));
    // The 101 numbered setups plus Notes.txt and the five zz files.
    QCOMPARE(dialog.fileList()->count(), 101 + 6);
    dialog.fileTypeBox()->setCurrentIndex(1);

    click(dialog.fileList(), "case1001.stp");
    dialog.addButton()->click();
    QCOMPARE(dialog.batchList()->count(), 1);

    // The batch list holds bare file names that belong to one folder, so changing the folder has
    // to empty it.
    dialog.chooseFolder(QString::fromStdString((root() / "other").string()));
    QCOMPARE(dialog.batchList()->count(), 0);
    QCOMPARE(texts(dialog.fileList()), QStringList{"wing.stp"});
    QCOMPARE(dialog.folderTree()->currentIndex().data().toString(), QString("other"));

    // "Run Batch" hands over the folder and the names; an empty list does nothing.
    dialog.runButton()->click();
    // Without names there is no plan, and the dialog stays open for another try.
    QVERIFY(!dialog.plan());
    QVERIFY(dialog.isVisible());
    click(dialog.fileList(), "wing.stp");
    dialog.addButton()->click();
    QVERIFY(dialog.runButton()->isDefault());
    dialog.runButton()->click();
    QVERIFY(dialog.plan());
    QCOMPARE(QString::fromStdString(dialog.plan()->folder.string()), QString::fromStdString((root() / "other").string()));
    QCOMPARE(dialog.plan()->files, std::vector<std::string>{"wing.stp"});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(ui.messages.empty());
  }

  // The last two columns are the number of entries and the processor number expected after
  // preparation. Without a device that is 2 of 2; with any capability above zero in these rows it
  // is 3 of 3.
  void theGpuItemIsOfferedForAnyCudaDeviceOnly_data() {
    QTest::addColumn<int>("capability");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("preselected");
    QTest::newRow("no device") << 0 << 2 << 2;
    QTest::newRow("a device the Run menu refuses") << 61 << 3 << 3;
    QTest::newRow("a capable device") << 86 << 3 << 3;
  }
  void theGpuItemIsOfferedForAnyCudaDeviceOnly() {
    QFETCH(int, capability);
    QFETCH(int, items);
    QFETCH(int, preselected);
    Session s;
    s.folders.stp = root() / "STP";
    s.gpu.computeCapability = capability;
    // Starts from a value that no row expects, so the comparison below proves that the preparation
    // changed it.
    s.settings.processor = Processor::SingleCore;
    testing::FakeUi ui;
    // PrepareBatchDialog returns the folder to start in and also sets the processor in the
    // session, so it must run before the dialog is built from that session.
    BatchSelection selection(s, ui, PrepareBatchDialog(s, ui));
    QCOMPARE(static_cast<int>(s.settings.processor), preselected);
    BatchDialog dialog(selection, nullptr);
    QCOMPARE(dialog.processorBox()->count(), items);
    QCOMPARE(dialog.processorBox()->currentIndex(), preselected - 1);
    QCOMPARE(dialog.processorBox()->itemText(items - 1),
             QString(items == 3 ? "32-bit GPU - CUDA Core" : "64-bit CPU - Multi Core"));
    // Choosing item k sets processor k + 1.
    emit dialog.processorBox()->activated(0);
    // The signal is emitted by hand because QComboBox sends activated only for a user's choice,
    // not for setCurrentIndex. Index 0 gives processor 1.
    QCOMPARE(s.settings.processor, Processor::SingleCore);
  }
};

QTEST_MAIN(BatchDialogTest)
#include "test_batch_dialog.moc"
