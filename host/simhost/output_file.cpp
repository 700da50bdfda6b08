#include "host/simhost/output_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "host/sim/file_names.h"
#include "host/simhost/errors.h"
#include "host/simhost/standard_streams.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace simhost {
namespace fs = std::filesystem;
namespace {

std::string systemMessage(int error) {
  return std::generic_category().message(error);
}

// ---- temporary files removed on a signal ----------------------------------
// The handler may only use async-signal-safe calls: the names live in fixed
// slots, published by a flag once written, and are removed with unlink.
constexpr std::size_t kSlots = 4;
constexpr std::size_t kMaxTemporaryName = 4096;
struct Slot {
  std::atomic<bool> used{false};
#if defined(_WIN32)
  wchar_t name[kMaxTemporaryName];  // as the system names the file
#else
  char name[kMaxTemporaryName];
#endif
};
Slot gSlots[kSlots];

// While an output is copied into a file with further hard links, an ending
// signal waits for the copy to end, so that the file is never left
// part-written; the signal is then taken as it came.
std::atomic<bool> gDeferSignals{false};
std::atomic<int> gDeferredSignal{0};

// The signals that end simhost and are caught, with the line it writes for
// each. SIGPIPE is not among them: it is ignored, so that a closed pipe is a
// write error that ends simhost quietly (standard_streams.h).
struct EndingSignal {
  int number;
  const char* line;
};
#define SIMHOST_SIGNAL_LINE(name, why) "simhost: stopped by " name why "\n"
constexpr EndingSignal kEndingSignals[] = {
    {SIGINT, SIMHOST_SIGNAL_LINE("SIGINT", "")},
    {SIGTERM, SIMHOST_SIGNAL_LINE("SIGTERM", "")},
#if defined(_WIN32)
    {SIGBREAK, SIMHOST_SIGNAL_LINE("SIGBREAK", "")},
#else
    {SIGHUP, SIMHOST_SIGNAL_LINE("SIGHUP", "")},
    {SIGQUIT, SIMHOST_SIGNAL_LINE("SIGQUIT", "")},
    {SIGXFSZ, SIMHOST_SIGNAL_LINE("SIGXFSZ", ": a file reached the size limit (ulimit -f)")},
    {SIGXCPU, SIMHOST_SIGNAL_LINE("SIGXCPU", ": the CPU time limit was reached (ulimit -t)")},
    {SIGALRM, SIMHOST_SIGNAL_LINE("SIGALRM", "")},
    {SIGUSR1, SIMHOST_SIGNAL_LINE("SIGUSR1", "")},
    {SIGUSR2, SIMHOST_SIGNAL_LINE("SIGUSR2", "")},
    {SIGVTALRM, SIMHOST_SIGNAL_LINE("SIGVTALRM", "")},
    {SIGPROF, SIMHOST_SIGNAL_LINE("SIGPROF", "")},
#endif
};
#undef SIMHOST_SIGNAL_LINE

void removeTemporaries() noexcept {
  for (Slot& slot : gSlots) {
    if (slot.used.load()) {
#if defined(_WIN32)
      _wremove(slot.name);
#else
      ::unlink(slot.name);
#endif
    }
  }
}

// Removes the temporary files, says why simhost stops, and ends the process
// by the signal's default action, with the status the signal gives.
[[noreturn]] void endBySignal(int sig) noexcept {
  removeTemporaries();
  for (const EndingSignal& s : kEndingSignals) {
    if (s.number != sig) continue;
    const std::size_t length = std::strlen(s.line);
#if defined(_WIN32)
    (void)_write(2, s.line, static_cast<unsigned>(length));
#else
    (void)!::write(2, s.line, length);
#endif
  }
  std::signal(sig, SIG_DFL);
#if !defined(_WIN32)
  // Inside its handler the signal is blocked: let it through.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
#endif
  std::raise(sig);
  std::_Exit(128 + sig);  // not reached: the default action ends the process
}

extern "C" void onEndingSignal(int sig) {
  if (gDeferSignals.load()) {
    gDeferredSignal.store(sig);
    return;
  }
  endBySignal(sig);
}

// Ending signals wait while an object of this lives (see gDeferSignals).
class DeferredSignals {
 public:
  DeferredSignals() noexcept { gDeferSignals.store(true); }
  ~DeferredSignals() {
    gDeferSignals.store(false);
    if (const int sig = gDeferredSignal.exchange(0); sig != 0) endBySignal(sig);
  }
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;
};

}  // namespace

void installEndingSignalHandlers() {
  static const bool installed = [] {
    for (const EndingSignal& s : kEndingSignals) {
#if defined(_WIN32)
      std::signal(s.number, onEndingSignal);
#else
      struct sigaction action {};
      struct sigaction previous {};
      sigaction(s.number, nullptr, &previous);
      // A signal the caller ignores (nohup, a background job) stays ignored,
      // and one that someone else handles stays theirs.
      if (previous.sa_handler != SIG_DFL) continue;
      action.sa_handler = onEndingSignal;
      sigemptyset(&action.sa_mask);
      sigaction(s.number, &action, nullptr);
#endif
    }
    return true;
  }();
  (void)installed;
}

namespace {

void registerTemporary(const std::string& name) {
#if defined(_WIN32)
  const std::wstring native = sim::wideFromUtf8(name);
#else
  const std::string& native = name;
#endif
  if (native.size() >= kMaxTemporaryName)
    throw InputError(name + ": cannot write: the path is too long");
  installEndingSignalHandlers();
  for (Slot& slot : gSlots) {
    if (!slot.used.load()) {
      std::memcpy(slot.name, native.c_str(), (native.size() + 1) * sizeof native[0]);
      slot.used.store(true);
      return;
    }
  }
  throw InputError(name + ": cannot write: too many temporary files at once");
}

void unregisterTemporary(const std::string& name) noexcept {
#if defined(_WIN32)
  const std::wstring native = sim::wideFromUtf8(name);
#else
  const std::string& native = name;
#endif
  for (Slot& slot : gSlots)
    if (slot.used.load() && native == slot.name) slot.used.store(false);
}

// ---- what a path names -------------------------------------------------------

struct Destination {
  std::string target;  // the file to write, symlinks followed
  bool regular;        // a regular file or none yet: written through a temporary
  bool existing;       // a regular file that exists
};

#if defined(_WIN32)
// Windows' device names (NUL, CON, COM1 ...), in any folder and with any
// extension, name a device and not a file.
bool isWindowsDevice(const fs::path& p) {
  std::string stem = sim::utf8FromPath(p.filename());
  stem = stem.substr(0, stem.find('.'));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "CONIN$" ||
      stem == "CONOUT$")
    return true;
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}
#endif

Destination resolve(const std::string& path) {
  fs::path p = sim::pathFromUtf8(path);
  std::error_code ec;
#if defined(_WIN32)
  if (isWindowsDevice(p)) return {path, false, false};
#endif
  // Follow symlinks one at a time; the links under /proc (/dev/stdout ends
  // there) stand for open files, not for names that could be renamed over.
  // A link that cannot be followed to its end (a loop, an unreadable link)
  // is opened in place too, where the system reports what is wrong with it.
  const Destination inPlace{path, false, false};
  for (int hops = 0;; ++hops) {
    if (fs::symlink_status(p, ec).type() != fs::file_type::symlink) break;
    if (hops == 40 || (p.is_absolute() && sim::utf8FromPath(p).rfind("/proc/", 0) == 0))
      return inPlace;
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) return inPlace;
    p = (link.is_absolute() ? link : p.parent_path() / link).lexically_normal();
  }
  const fs::file_status status = fs::status(p, ec);
  const std::string target = sim::utf8FromPath(p);
  if (status.type() == fs::file_type::not_found) return {target, true, false};
  if (status.type() == fs::file_type::regular) return {target, true, true};
  return {target, false, false};
}

// ---- which file a path names ----------------------------------------------

// What tells one file from every other: the device and the file's number on
// it (inode, or the file index on Windows); a name that does not exist yet is
// its folder's identity and its file name.
struct FileIdentity {
  bool known = false;
  bool regular = false;  // a regular file, or one that a name would create
  std::uint64_t device = 0, file = 0;
  fs::path newName;  // empty: the file exists
  // A standard stream that may be a file on disk but whose identity the
  // system does not give (Wine's handles from the Unix side): it may be any
  // file.
  bool anyFile = false;
};

bool sameName(const fs::path& a, const fs::path& b) {
#if defined(_WIN32)
  // File names are compared without case on Windows.
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
#else
  return a == b;
#endif
}

bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.file == b.file &&
         a.newName.empty() == b.newName.empty() &&
         (a.newName.empty() || sameName(a.newName, b.newName));
}

#if defined(_WIN32)
FileIdentity identityOfHandle(HANDLE handle) {
  FileIdentity id;
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return id;
  id.known = true;
  id.regular = GetFileType(handle) == FILE_TYPE_DISK &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  id.device = info.dwVolumeSerialNumber;
  id.file = std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return id;
}

FileIdentity identityOfExisting(const fs::path& p) {
  HANDLE handle = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const FileIdentity id = identityOfHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return id;
}

FileIdentity identityOfStream(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  FileIdentity id = identityOfHandle(handle);
  if (id.known || handle == INVALID_HANDLE_VALUE || handle == nullptr) return id;
  // Only a pipe or a character device is surely no file on disk; a handle
  // whose type cannot be read either is no stream at all.
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return id;
  id.anyFile = type != FILE_TYPE_PIPE && type != FILE_TYPE_CHAR;
  return id;
}
#else
FileIdentity identityOfStat(int rc, const struct stat& st) {
  FileIdentity id;
  if (rc != 0) return id;
  id.known = true;
  id.regular = S_ISREG(st.st_mode);
  id.device = std::uint64_t(st.st_dev);
  id.file = std::uint64_t(st.st_ino);
  return id;
}

FileIdentity identityOfExisting(const fs::path& p) {
  struct stat st {};
  return identityOfStat(::stat(p.c_str(), &st), st);
}

FileIdentity identityOfStream(int fd) {
  struct stat st {};
  const int rc = ::fstat(fd, &st);
  FileIdentity id = identityOfStat(rc, st);
  // A stream that is open but cannot be told (an error other than no stream
  // at all) may be any file.
  id.anyFile = rc != 0 && errno != EBADF;
  return id;
}
#endif

FileIdentity identityOf(const NamedFile& named) {
  if (named.path == "-") return identityOfStream(named.output ? 1 : 0);
#if defined(_WIN32)
  if (isWindowsDevice(sim::pathFromUtf8(named.path))) return {};
#endif
  // The name a write would create, symlinks followed (resolve).
  const fs::path p = sim::pathFromUtf8(resolve(named.path).target);
  std::error_code ec;
  if (fs::exists(p, ec)) return identityOfExisting(p);
  const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  FileIdentity id = identityOfExisting(folder);
  id.regular = true;
  id.newName = p.filename();
  return id;
}

std::string describe(const NamedFile& named) {
  if (named.path == "-") return named.output ? "standard output" : "standard input";
  return named.option + " " + named.path;
}

std::FILE* createExclusive(const std::string& name) {
  // "x": never reuse an existing file of that name.
  return sim::openFile(name, "wbx");
}

constexpr char kDiskFull[] = "the disk is full";
constexpr char kQuotaUsedUp[] = "the disk quota is used up";

// The reason a write failed: the system's words, and for a file on a disk
// that has no room left, that the disk is full.
std::string writeErrorText(int error, bool onDisk) {
  if (onDisk && error == ENOSPC) return std::string(kDiskFull) + " (" + systemMessage(error) + ")";
#if defined(EDQUOT)
  if (onDisk && error == EDQUOT)
    return std::string(kQuotaUsedUp) + " (" + systemMessage(error) + ")";
#endif
  return systemMessage(error);
}

// Takes the room that `size` bytes of `file` need on its disk, beside what
// the file holds already, without changing its contents; answers 0, or the
// error (ENOSPC) that says there is not enough. Where the system cannot
// reserve blocks, the disk's free space is compared with what is missing.
int reserveRoom(std::FILE* file, std::uint64_t size) {
  if (size == 0) return 0;
#if defined(_WIN32)
  (void)file;
  (void)size;
  return 0;  // checked by the caller from the folder's free space
#else
  const int fd = fileno(file);
#if defined(__linux__)
  int rc;
  do {
    rc = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
#endif
  struct stat st {};
  struct statvfs disk {};
  if (::fstat(fd, &st) != 0 || ::fstatvfs(fd, &disk) != 0) return 0;
  const std::uint64_t held = std::uint64_t(st.st_blocks) * 512;
  const std::uint64_t missing = size > held ? size - held : 0;
  return missing > std::uint64_t(disk.f_bavail) * disk.f_frsize ? ENOSPC : 0;
#endif
}

#if defined(_WIN32)
// ENOSPC when the disk of `path` has less room left than `missing` bytes.
int checkFreeSpace(const std::string& path, std::uint64_t missing) {
  fs::path folder = sim::pathFromUtf8(path).parent_path();
  if (folder.empty()) folder = ".";
  ULARGE_INTEGER freeToCaller{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &freeToCaller, nullptr, nullptr)) return 0;
  return missing > freeToCaller.QuadPart ? ENOSPC : 0;
}
#endif

struct CopyOutcome {
  int error = 0;               // 0: the target holds the new contents
  bool targetChanged = false;  // with an error: the target is part-written
};

// Writes the complete `temporary` over `target` in place, so that every hard
// link of the target names the new contents. The room is taken first, so
// that a disk that cannot hold them refuses before a byte of the target
// changes; ending signals wait for the copy to end.
CopyOutcome copyIntoLinkedFile(const std::string& temporary, const std::string& target) {
  CopyOutcome outcome;
  std::FILE* in = sim::openFile(temporary, "rb");
  if (in == nullptr) return {errno, false};
  std::FILE* out = sim::openFile(target, "r+b");  // as it is: not truncated
  if (out == nullptr) {
    outcome.error = errno;
    std::fclose(in);
    return outcome;
  }
  std::error_code ec;
  const std::uint64_t size = fs::file_size(sim::pathFromUtf8(temporary), ec);
  if (ec) outcome.error = ec.value();
#if defined(_WIN32)
  if (outcome.error == 0) {
    const std::uint64_t old = fs::file_size(sim::pathFromUtf8(target), ec);
    outcome.error = checkFreeSpace(target, !ec && size > old ? size - old : 0);
  }
#endif
  if (outcome.error == 0) outcome.error = reserveRoom(out, size);
  if (outcome.error != 0) {
    std::fclose(in);
    std::fclose(out);
    return outcome;
  }
  {
    const DeferredSignals waitForTheCopy;
    outcome.targetChanged = true;
    std::vector<char> buffer(1 << 16);
    for (std::size_t n;
         outcome.error == 0 && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
      if (std::fwrite(buffer.data(), 1, n, out) != n) outcome.error = errno;
    if (outcome.error == 0 && std::ferror(in)) outcome.error = errno != 0 ? errno : EIO;
    if (outcome.error == 0 && std::fflush(out) != 0) outcome.error = errno;
#if defined(_WIN32)
    if (outcome.error == 0) outcome.error = _chsize_s(_fileno(out), static_cast<__int64>(size));
#else
    if (outcome.error == 0 && ::ftruncate(fileno(out), static_cast<off_t>(size)) != 0)
      outcome.error = errno;
#endif
    std::fclose(in);
    if (std::fclose(out) != 0 && outcome.error == 0) outcome.error = errno;
  }
  return outcome;
}

}  // namespace

std::string temporaryNameFor(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp-%012llx",
                static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
  const std::string name = path + suffix;
  registerTemporary(name);
  return name;
}

void commitTemporary(const std::string& temporary, const std::string& path) {
  std::error_code ec;
  fs::rename(sim::pathFromUtf8(temporary), sim::pathFromUtf8(path), ec);
  if (ec) {
    discardTemporary(temporary);
    throw InputError(path + ": cannot write: " + ec.message());
  }
  unregisterTemporary(temporary);
}

void discardTemporary(const std::string& temporary) noexcept {
  std::error_code ec;
  fs::remove(sim::pathFromUtf8(temporary), ec);
  unregisterTemporary(temporary);
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path == "-") {
    path_ = "<stdout>";
    file_ = stdout;
#if defined(_WIN32)
    // The same bytes as a file and as on other systems: no CR before LF, and
    // binary signals unchanged.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return;
  }
  const Destination dest = resolve(path);
  target_ = dest.target;
  if (!dest.regular) {
    file_ = sim::openFile(target_, "wb");
    if (file_ == nullptr) fail(errno);
    return;
  }
  std::error_code ec;
  copyInto_ = dest.existing && fs::hard_link_count(sim::pathFromUtf8(target_), ec) > 1;
  temporary_ = temporaryNameFor(target_);
  file_ = createExclusive(temporary_);
  if (file_ == nullptr) {
    const int error = errno;
    unregisterTemporary(temporary_);
    temporary_.clear();
    fail(error);
  }
  if (dest.existing) {
    const fs::perms mode = fs::status(sim::pathFromUtf8(target_), ec).permissions();
    if (!ec) fs::permissions(sim::pathFromUtf8(temporary_), mode, ec);
  }
}

OutputFile::~OutputFile() {
  close();
  if (!committed_ && !temporary_.empty()) discardTemporary(temporary_);
}

void OutputFile::close() noexcept {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
}

void OutputFile::fail(int error) {
  // Asked first: closing the file may change what the system last reported.
  const bool readerGone = readerClosedPipe(error);
  const bool onDisk = !temporary_.empty();
  close();
  if (onDisk) discardTemporary(temporary_);
  temporary_.clear();
  committed_ = true;  // nothing left to clean up
  if (readerGone) throw OutputClosed(path_ + ": the reader closed the pipe");
  throw InputError(path_ + ": cannot write: " + writeErrorText(error, onDisk));
}

void OutputFile::write(std::string_view text) {
  if (file_ == nullptr) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail(errno);
}

void OutputFile::commit(std::string_view start) {
  if (file_ == nullptr) return;
  if (std::fflush(file_) != 0) fail(errno);
  if (!start.empty()) {
    if (temporary_.empty()) throw InputError(path_ + ": cannot write its start again in place");
    if (std::fseek(file_, 0, SEEK_SET) != 0) fail(errno);
    write(start);
    if (std::fflush(file_) != 0) fail(errno);
  }
  if (file_ == stdout) {
    file_ = nullptr;
    return;
  }
  const int closed = std::fclose(file_);
  const int closeError = errno;
  file_ = nullptr;
  if (closed != 0) fail(closeError);
  if (temporary_.empty()) return;
  if (copyInto_) {
    const CopyOutcome copied = copyIntoLinkedFile(temporary_, target_);
    if (copied.error != 0 && !copied.targetChanged) fail(copied.error);
    if (copied.error != 0) {
      // The complete output is kept, since the target no longer holds its
      // earlier contents.
      unregisterTemporary(temporary_);
      committed_ = true;
      throw InputError(path_ + ": cannot write: " + writeErrorText(copied.error, true) + "; " +
                       path_ + " is part-written, and the whole output is in " + temporary_);
    }
    discardTemporary(temporary_);
  } else {
    commitTemporary(temporary_, target_);
  }
  committed_ = true;
}

void refuseSharedFiles(std::initializer_list<NamedFile> files) {
  std::vector<std::pair<const NamedFile*, FileIdentity>> seen;
  for (const NamedFile& named : files) {
    if (named.path.empty()) continue;
    const FileIdentity id = identityOf(named);
    for (const auto& [other, otherId] : seen) {
      if (!named.output && !other->output) continue;
      const bool bothStdout =
          named.output && other->output && named.path == "-" && other->path == "-";
      if (bothStdout)
        throw InputError(other->option + " and " + named.option +
                         " both write to standard output: give each output a file of its own");
      const NamedFile& input = other->output ? named : *other;
      const NamedFile& output = other->output ? *other : named;
      // A stream that may be any file, beside a file on disk that exists:
      // they may be one file, and only naming the stream's file tells. A
      // name that a write would create is no open stream's file.
      const auto onDisk = [](const FileIdentity& f) {
        return f.anyFile || (f.regular && f.newName.empty());
      };
      const bool mayBeOne = (id.anyFile && onDisk(otherId)) || (otherId.anyFile && onDisk(id));
      if (mayBeOne) {
        const NamedFile& stream = id.anyFile ? named : *other;
        const NamedFile& file = id.anyFile ? *other : named;
        throw InputError(describe(stream) + " may be the same file as " + describe(file) +
                         ": the system does not say which file " + describe(stream) +
                         " is; name it with " + stream.option + " FILE instead");
      }
      if (!(id.regular && id == otherId)) continue;
      if (!input.output)
        throw InputError(describe(output) + " is the input file (" + describe(input) +
                         "): simhost never writes over its input");
      throw InputError(describe(*other) + " and " + describe(named) +
                       " are the same file: give each output a file of its own");
    }
    seen.emplace_back(&named, id);
  }
}

void writeFileAtomically(const std::string& path, std::string_view contents) {
  OutputFile out(path);
  out.write(contents);
  out.commit();
}

}  // namespace simhost
