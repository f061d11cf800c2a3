// Setup and test files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/session.h"
#include "core/ui.h"

namespace zpr {

// Numbers shown after " Ventaris Error #" when a file cannot be read or written,
// besides those of the file layer (53 not found, 57 read or write failure,
// 61 disk full, 75 no access, 76 path not found).
inline constexpr int kErrInvalidArgument = 5;  // nothing consistent to write
inline constexpr int kErrOutOfMemory = 7;
inline constexpr int kErrBadRecord = 59;  // counts, headers or values disagree with the layout
inline constexpr int kErrPastEnd = 62;    // the file ends before its layout does

// The first bytes of every setup and test file: text item 8, tag length 3, the
// three-letter tag, version and tunnel resolution.
inline constexpr std::size_t kHeaderBytes = 15;
enum class HeaderVerdict {
  Accepted,
  WrongKind,     // not the text item with the expected tag
  OldVersion,    // version below the file version - 1
  OtherEdition,  // tunnel resolution other than 250
  Truncated,     // fewer than 15 bytes, but those present agree with the tag item
};
// Tests the header bytes (`count` of them were read) against the tag "stp" or
// "tst", in the order: kind, version, resolution.
HeaderVerdict checkFileHeader(const unsigned char* bytes, std::size_t count, const char* tag);
// The error box of a refused header; kind is "Setup" or "Test". Accepted and
// Truncated show nothing (a truncated file gets the read error instead).
void ShowHeaderMessage(Ui& ui, HeaderVerdict verdict, const std::string& kind);

// Exact sizes of the two kinds for n facets.
std::uint64_t SetupFileBytes(std::int64_t n);
std::uint64_t TestFileBytes(std::int64_t n);

// Writers replace the target only when the whole file was written (temporary
// file in the same folder, renamed over the target).
bool WriteSetupFile(Session& s, Ui& ui, const std::string& path);
// Quiet: no log line and no error box; the caller reports a failure (ShowWriteError)
// with the number left in *errorNumber.
bool WriteTestFile(Session& s, Ui& ui, const std::string& path, bool quiet, int* errorNumber = nullptr);
// The write error of an interactive save: log line and box. kind is "Setup" or "Test".
void ShowWriteError(Ui& ui, Session& s, const std::string& kind, int number);
// Readers refuse a damaged file (read error box) before changing the Session;
// an accepted file sets the state (Meshed after a setup, Results after a test).
bool ReadSetupFile(Session& s, Ui& ui, const std::string& path);
bool ReadTestFile(Session& s, Ui& ui, const std::string& path);
// A batch step: reads like ReadSetupFile without the header tests.
bool ReadBatchSetup(Session& s, Ui& ui, const std::string& path);

// After a setup or test was read and meshed: when the ground plane is shown, its
// list, the ground layer, the zoomed-out view and the log line.
void ShowLoadedGround(Session& s, Ui& ui);

void CmdLoadSetup(Session& s, Ui& ui);
void CmdSaveSetup(Session& s, Ui& ui);
void CmdLoadTest(Session& s, Ui& ui);
void CmdSaveTest(Session& s, Ui& ui);

}  // namespace zpr
