#include "host/simhost/output_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "host/simhost/errors.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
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
  char name[kMaxTemporaryName];
};
Slot gSlots[kSlots];

extern "C" void removeTemporariesAndReraise(int sig) {
  for (Slot& slot : gSlots) {
    if (slot.used.load()) {
#if defined(_WIN32)
      std::remove(slot.name);
#else
      ::unlink(slot.name);
#endif
    }
  }
  // The default action then ends the process with the signal's own status.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void installSignalHandlers() {
  static const bool installed = [] {
#if defined(_WIN32)
    for (int sig : {SIGINT, SIGTERM}) std::signal(sig, removeTemporariesAndReraise);
#else
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action {};
      struct sigaction previous {};
      sigaction(sig, nullptr, &previous);
      // A signal the caller ignores (nohup, a background job) stays ignored.
      if (previous.sa_handler == SIG_IGN) continue;
      action.sa_handler = removeTemporariesAndReraise;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
    }
#endif
    return true;
  }();
  (void)installed;
}

void registerTemporary(const std::string& name) {
  if (name.size() >= kMaxTemporaryName)
    throw InputError(name + ": cannot write: the path is too long");
  installSignalHandlers();
  for (Slot& slot : gSlots) {
    if (!slot.used.load()) {
      std::memcpy(slot.name, name.c_str(), name.size() + 1);
      slot.used.store(true);
      return;
    }
  }
  throw InputError(name + ": cannot write: too many temporary files at once");
}

void unregisterTemporary(const std::string& name) noexcept {
  for (Slot& slot : gSlots)
    if (slot.used.load() && name == slot.name) slot.used.store(false);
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
  std::string stem = p.filename().string();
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
  fs::path p = path;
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
    if (hops == 40 || (p.is_absolute() && p.string().rfind("/proc/", 0) == 0)) return inPlace;
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) return inPlace;
    p = (link.is_absolute() ? link : p.parent_path() / link).lexically_normal();
  }
  const fs::file_status status = fs::status(p, ec);
  if (status.type() == fs::file_type::not_found) return {p.string(), true, false};
  if (status.type() == fs::file_type::regular) return {p.string(), true, true};
  return {p.string(), false, false};
}

std::FILE* createExclusive(const std::string& name) {
  // "x": never reuse an existing file of that name.
  return std::fopen(name.c_str(), "wbx");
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
  fs::rename(temporary, path, ec);
  if (ec) {
    discardTemporary(temporary);
    throw InputError(path + ": cannot write: " + ec.message());
  }
  unregisterTemporary(temporary);
}

void discardTemporary(const std::string& temporary) noexcept {
  std::error_code ec;
  fs::remove(temporary, ec);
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
    file_ = std::fopen(target_.c_str(), "wb");
    if (file_ == nullptr) fail(errno);
    return;
  }
  std::error_code ec;
  copyInto_ = dest.existing && fs::hard_link_count(target_, ec) > 1;
  temporary_ = temporaryNameFor(target_);
  file_ = createExclusive(temporary_);
  if (file_ == nullptr) {
    const int error = errno;
    unregisterTemporary(temporary_);
    temporary_.clear();
    fail(error);
  }
  if (dest.existing) {
    const fs::perms mode = fs::status(target_, ec).permissions();
    if (!ec) fs::permissions(temporary_, mode, ec);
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
  close();
  if (!temporary_.empty()) discardTemporary(temporary_);
  temporary_.clear();
  committed_ = true;  // nothing left to clean up
  if (error == EPIPE) throw OutputClosed(path_ + ": the reader closed the pipe");
  throw InputError(path_ + ": cannot write: " + systemMessage(error));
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
    // Written in place from the complete temporary file, so that every hard
    // link still names the new contents.
    std::error_code ec;
    fs::copy_file(temporary_, target_, fs::copy_options::overwrite_existing, ec);
    if (ec) fail(ec.value());
    discardTemporary(temporary_);
  } else {
    commitTemporary(temporary_, target_);
  }
  committed_ = true;
}

void writeFileAtomically(const std::string& path, std::string_view contents) {
  OutputFile out(path);
  out.write(contents);
  out.commit();
}

}  // namespace simhost
