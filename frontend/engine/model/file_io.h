// Files read and written without surprises: reads that refuse folders and other
// non-regular files, and writes that go to a temporary file beside the target
// and replace it only after the last byte is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace zpr {


// A regular file open for reading.
class InputFile {
 public:
  explicit InputFile(const std::string& path);  // throws FileError
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  long long size() const { return size_; }
  // Reads up to n bytes; 0 at the end. Throws FileError on a read failure.
  std::size_t read(char* out, std::size_t n);
  // Reads exactly n bytes; throws FileError{62} when the file ends first.
  void readExactly(char* out, std::size_t n);
  // Reads exactly n bytes from `offset` without moving the position of read();
  // throws FileError{62} when the file ends first.
  void readExactlyAt(long long offset, char* out, std::size_t n);

 private:
  int fd_ = -1;
  long long size_ = 0;
};

// A file written under a temporary name in the target's folder; commit() syncs
// it, renames it over the target and syncs the folder, so that the new name too
// survives a power cut. Without commit() (an exception, say) the temporary file
// is removed and the target stays as it was.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& target);  // throws FileError
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view bytes);  // throws FileError
  // Writes at a byte offset of the file (parts of a file filled out of order);
  // write() goes on at the end of what it wrote before. Throws FileError.
  void writeAt(long long offset, std::string_view bytes);
  void commit();                       // throws FileError

 private:
  std::string target_, temp_;
  int fd_ = -1;
  long long end_ = 0;        // where write() goes on
  long long unflushed_ = 0;  // bytes written since the disk was last asked to write
};

// Removes the temporary files that writes of `target` left beside it when
// their process was killed before commit() (".NAME.tmpPID-N"): a checkpoint's
// can be as large as the test. Only for a target no other process is writing.
void RemoveLeftTemporaries(const std::string& target);

}  // namespace zpr
