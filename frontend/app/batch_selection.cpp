/*
 * Holds the state behind the batch dialog and turns it into a BatchPlan. A click in either list
 * stores the name in candidate_ and sets which button may act on it; add() and remove() obey those
 * flags, then switch both off until the next click. The two flags are never on together, and list_
 * stays sorted by BatchNameLess and free of exact duplicates. A new folder empties the list
 * because its entries are bare names that are joined to folder_ later.
 */
#include "app/batch_selection.h"

#include <algorithm>
#include <cctype>

#include "core/format.h"
#include "app/files.h"
#include "files/setup_format.h"
#include "model/file_io.h"

namespace zpr {

namespace {

std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char above 127 can have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The file list's pattern: "*.*" takes every file, "*.stp" the setup extension
// in any case.
bool matchesType(const std::filesystem::path& name, int fileType) {
  return fileType == BatchSelection::kAllFiles || lowerCase(name.extension().string()) == ".stp";
}

// Reads up to the header's bytes of a file; `error` keeps the number of a failure.
std::size_t readHead(const std::filesystem::path& file, unsigned char* head, int& error) {
  std::size_t got = 0;
  try {
    InputFile in(file.string());
    // A read may deliver fewer bytes than asked for, so the loop continues until the header is
    // full or a read returns 0 at the end of the file. Bytes read before a failure stay counted in
    // the result.
    while (got < kHeaderBytes) {
      const std::size_t n = in.read(reinterpret_cast<char*>(head) + got, kHeaderBytes - got);
      if (n == 0) break;
      got += n;
    }
  } catch (const FileError& e) {
    error = e.number;
  }
  return got;
}

constexpr std::size_t kTagItemBytes = 7;  // text item, tag length, "stp"

}  // namespace

bool BatchNameLess(const std::string& a, const std::string& b) {
  const std::string la = lowerCase(a), lb = lowerCase(b);
  // Names that differ only in case fall back to byte order, so "A.stp" comes before "a.stp" and
  // only identical names compare as equal. Sorting and the insertion in add() both rely on this
  // one order.
  return la != lb ? la < lb : a < b;
}

BatchSelection::BatchSelection(Session& s, Ui& ui, std::filesystem::path folder) : session_(s), ui_(ui) {
  setFolder(folder);
}

void BatchSelection::setFolder(const std::filesystem::path& folder) {
  folder_ = folder;
  list_.clear();
  candidate_.clear();
  addEnabled_ = removeEnabled_ = false;
}

std::vector<std::string> BatchSelection::fileTypeNames() { return {"All Files  (*.*)", "Setup Files  (*.stp)"}; }

void BatchSelection::setFileType(int index) {
  if (index != kAllFiles && index != kSetupFiles) return;
  fileType_ = index;
  // The file list is filled anew: nothing is selected in it.
  if (!removeEnabled_) {
    candidate_.clear();
    addEnabled_ = false;
  }
}

std::vector<std::string> BatchSelection::folderFiles() const {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms don't throw: a folder that can't be opened gives an empty list, and an
  // error on the way ends the listing with the names found so far.
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path name = it->path().filename();
    const std::string text = name.string();
    if (text.empty() || text[0] == '.') continue;  // hidden files (and unfinished writes) are not listed
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || !matchesType(name, fileType_)) continue;
    names.push_back(text);
  }
  std::sort(names.begin(), names.end(), BatchNameLess);
  return names;
}

void BatchSelection::clickFile(const std::string& name) {
  candidate_ = name;
  // Refuses a name already in the list and a list that already holds kMaxFiles: with 99 names one
  // more can be added, with 100 none.
  addEnabled_ = static_cast<int>(list_.size()) < kMaxFiles && std::find(list_.begin(), list_.end(), name) == list_.end();
  removeEnabled_ = false;
}

void BatchSelection::clickListed(const std::string& name) {
  candidate_ = name;
  addEnabled_ = false;
  removeEnabled_ = true;
}

void BatchSelection::add() {
  if (!addEnabled_ || candidate_.empty()) return;
  unsigned char head[kHeaderBytes] = {};
  int error = 0;
  const std::size_t got = readHead(folder_ / candidate_, head, error);

  // Nothing or too little read to hold the tag counts as another kind of file.
  HeaderVerdict verdict = checkFileHeader(head, got, "stp");
  // Overrides whatever the header check made of fewer than 7 bytes. A file that can't be opened
  // yields 0 bytes and so gets the wrong-kind message, not the error number below.
  if (got < kTagItemBytes) verdict = HeaderVerdict::WrongKind;
  if (verdict == HeaderVerdict::WrongKind || verdict == HeaderVerdict::OldVersion ||
      verdict == HeaderVerdict::OtherEdition) {
    ShowHeaderMessage(ui_, verdict, "Setup");
    return;
  }
  if (verdict == HeaderVerdict::Truncated || error != 0) {
    // A truncated header comes without an error number of its own, so kErrPastEnd stands in for
    // it; a real read failure shows its own number.
    ui_.message(MsgIcon::Critical, MsgButtons::Ok,
                " Ventaris Error #" + fmt::integer(error != 0 ? error : kErrPastEnd),
                "Setup file invalid. Unable to read!   ");
    return;
  }
  // Inserting at the upper bound keeps the list sorted without sorting it again.
  list_.insert(std::upper_bound(list_.begin(), list_.end(), candidate_, BatchNameLess), candidate_);
  addEnabled_ = removeEnabled_ = false;
}

void BatchSelection::remove() {
  if (!removeEnabled_) return;
  const auto it = std::find(list_.begin(), list_.end(), candidate_);
  if (it != list_.end()) list_.erase(it);
  candidate_.clear();
  addEnabled_ = removeEnabled_ = false;
}

std::vector<std::string> BatchSelection::processorChoices() const {
  std::vector<std::string> choices{"64-bit CPU - Single Core", "64-bit CPU - Multi Core"};
  // The GPU item comes last, so the indexes of the two CPU items are the same with or without a
  // CUDA device.
  if (session_.gpu.computeCapability > 0) choices.emplace_back("32-bit GPU - CUDA Core");
  return choices;
}

void BatchSelection::chooseProcessor(int index) {
  // Checking against the current choices also refuses index 2 when no GPU item is offered.
  if (index < 0 || index >= static_cast<int>(processorChoices().size())) return;
  // Processor values start at 1 while the list starts at 0: index 0 becomes value 1.
  // processorIndex() subtracts the 1 again.
  session_.settings.processor = static_cast<Processor>(index + 1);
  ui_.notify(Notice::ProcessorMenu);
}

std::optional<BatchPlan> BatchSelection::runBatch() {
  if (list_.empty()) return std::nullopt;
  if (static_cast<int>(list_.size()) > kMaxFiles) {
    ui_.message(MsgIcon::Exclamation, MsgButtons::Ok, kTitleWarning,
                std::string("Please reduce setup files to 100 maximum. ") + kCR);
    return std::nullopt;
  }
  // The plan holds copies, so later changes in the dialog's state don't reach a running batch.
  return BatchPlan{folder_, list_};
}

std::filesystem::path PrepareBatchDialog(Session& s, Ui& ui) {
  s.settings.processor = s.gpu.computeCapability <= 0 ? Processor::MultiCore : Processor::Gpu;
  ui.notify(Notice::ProcessorMenu);
  return s.folders.stp;
}

void ShowBatchOutputWarning(Session& s, Ui& ui) {
  ui.message(MsgIcon::Exclamation, MsgButtons::Ok, kTitleWarning,
             std::string("All output files for this batch run will   ") + kCR + "be saved in the following location:  " +
                 kCR + kCR + s.folders.dat.string() + kCR + kCR + "Any existing files in this directory " + kCR +
                 "may be overwritten. " + kCR);
}

}  // namespace zpr
