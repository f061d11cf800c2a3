/*
 * Reads regular files and writes replacements that become visible only when complete, turning
 * POSIX failures into FileError numbers. An InputFile owns one descriptor from constructor to
 * destructor, and its reads retry after signals. An AtomicFile goes through a fixed order: the
 * constructor creates a temporary beside the target, write() and writeAt() fill it, and commit()
 * syncs, closes and renames it. The member temp_ tells the destructor whether a temporary still
 * has to be removed. RemoveLeftTemporaries finds leftovers of killed processes by the same name
 * pattern that the constructor builds.
 */
#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace zpr {
namespace {

using err::kFileNotFound;
using err::kDeviceIo;
using err::kDiskFull;
using err::kAccess;
using err::kPathNotFound;
constexpr int kInputPastEnd = err::kPastEnd;

// A bare name has an empty parent, which the folder calls could not open: "wing.stl" gives ".",
// "out/wing.stl" gives "out".
std::string parentOf(const std::string& path) {
  std::filesystem::path p(path);
  std::filesystem::path parent = p.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The AtomicFile constructor and RemoveLeftTemporaries both build on this prefix, so one change
// here reaches both. For "out/wing.stl" it is ".wing.stl.tmp".
std::string temporaryPrefix(const std::filesystem::path& target) {
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".tmp";
  return prefix;
}

// PID-N: what follows the prefix in a temporary's name.
bool temporarySuffix(std::string_view rest) {
  // Splits at the first dash, and both sides must be digits only: "812-3" passes, "812-" and
  // "8-1-2" do not.
  const std::size_t dash = rest.find('-');
  const auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

int openErrorNumber(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      std::error_code ec;
      // ENOENT is reported for a missing file and for a missing folder alike; looking at the
      // folder tells them apart. A failed look counts as no folder.
      return std::filesystem::is_directory(parentOf(path), ec) ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return kAccess;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      return kDeviceIo;
  }
}

// The new name lives in the folder: until the folder is on the disk, a power cut
// can bring back the old file or none.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder one may write but not read cannot be synced; the rename stands.
  if (fd < 0) return;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // EINVAL: the file system cannot sync folders
  ::close(fd);
  if (!synced) throw FileError{kDeviceIo};
}

}  // namespace

InputFile::InputFile(const std::string& path) {
  if (path.empty()) throw FileError{kFileNotFound};
  // Non-blocking, so that a FIFO chosen by mistake cannot hang the open.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw FileError{openErrorNumber(errno, path)};
  struct stat st {};
  // Checks the opened descriptor, not the path, so the file tested is the one read later. The
  // destructor does not run when a constructor throws, hence the close here.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw FileError{kAccess};
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  // The length at opening; a file that shrinks afterwards shows up as an early end in the reads.
  size_ = static_cast<long long>(st.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* out, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, out, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw FileError{kDeviceIo};
  }
}

void InputFile::readExactly(char* out, std::size_t n) {
  while (n > 0) {
    std::size_t got = read(out, n);
    // read() may return fewer bytes than asked, so only 0 means the end of the file.
    if (got == 0) throw FileError{kInputPastEnd};
    out += got;
    n -= got;
  }
}

void InputFile::readExactlyAt(long long offset, char* out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError{kDeviceIo};
    if (got == 0) throw FileError{kInputPastEnd};
    out += got;
    offset += got;
    n -= static_cast<std::size_t>(got);
  }
}

void RemoveLeftTemporaries(const std::string& target) {
  const std::string prefix = temporaryPrefix(target);
  std::error_code ec;
  // The error_code overloads make this a best effort: a missing or unreadable folder ends the loop
  // without an exception.
  for (std::filesystem::directory_iterator it(parentOf(target), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        temporarySuffix(std::string_view(name).substr(prefix.size()))) {
      std::error_code ignored;
      if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
    }
  }
}

AtomicFile::AtomicFile(const std::string& target) : target_(target) {
  if (target.empty()) throw FileError{kPathNotFound};
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) throw FileError{kAccess};
  // One counter for the whole process keeps two writers of the same target apart; the PID keeps
  // processes apart.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path t(target);
  const std::string base = (t.parent_path() / temporaryPrefix(t)).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = base + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL refuses a name that exists, so another writer's temporary is not overwritten; the
    // loop then tries the next number.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    if (errno != EEXIST) break;
  }
  // Mapped first, while errno still belongs to the open. After 100 taken names it is EEXIST, which
  // becomes kDeviceIo.
  int number = openErrorNumber(errno, target);
  temp_.clear();
  throw FileError{number};
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  // Still set when commit() was not called or failed before the rename finished; empty after a
  // successful rename.
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::write(std::string_view bytes) {
  // end_ advances only after the whole write succeeded, and writeAt() itself does not move it.
  writeAt(end_, bytes);
  end_ += static_cast<long long>(bytes.size());
}

void AtomicFile::writeAt(long long offset, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw FileError{errno == ENOSPC || errno == EDQUOT ? kDiskFull : kDeviceIo};
    }
    p += put;
    offset += put;
    n -= static_cast<std::size_t>(put);
  }
  // Large files are handed to the disk as they grow, so the sync of commit()
  // finds little left to do and the disk works while the caller computes.
  constexpr long long kFlushBytes = 32LL << 20;
  // Counts bytes from write() and writeAt() together. At 33,554,432 bytes the kernel is asked to
  // start writing; the result is ignored because commit() does the sync that counts.
  unflushed_ += static_cast<long long>(bytes.size());
  if (unflushed_ >= kFlushBytes) {
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    unflushed_ = 0;
  }
}

void AtomicFile::commit() {
  // The data must be on the disk before the rename, or a power cut could leave the target's name
  // on an incomplete file.
  if (::fsync(fd_) != 0 && errno != EINVAL) throw FileError{kDeviceIo};
  int rc = ::close(fd_);
  // Cleared before rc is looked at, so that the destructor cannot close the same number again
  // after a failure.
  fd_ = -1;
  if (rc != 0) throw FileError{errno == ENOSPC || errno == EDQUOT ? kDiskFull : kDeviceIo};
  if (::rename(temp_.c_str(), target_.c_str()) != 0) throw FileError{openErrorNumber(errno, target_)};
  // From here on the target is the new file, even when syncFolder throws.
  temp_.clear();
  syncFolder(parentOf(target_));
}

}  // namespace zpr
