// simhost as a tool among others: the kinds of output it writes (and what it
// never replaces), what a failure or a signal leaves behind, memory on a long
// streamed input, module paths, and its messages and their exit statuses.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/tools/simhost_runner.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace {

using namespace simhost_test;
namespace fs = std::filesystem;

// Two rows whose output is known: the block's worked example in Q24.
constexpr const char* kInput = "d,q,theta\n8388608,-4194304,1398101\n-5,3,1398101\n";
constexpr const char* kOutput = "alpha,beta\n9361900,561929\n-6,-1\n";

#if !defined(_WIN32)

// An input of `rows` copies of the first worked example, and its output.
std::string repeatedInput(std::size_t rows) {
  std::string s = "d,q,theta\n";
  for (std::size_t i = 0; i < rows; ++i) s += "8388608,-4194304,1398101\n";
  return s;
}
std::string repeatedOutput(std::size_t rows) {
  std::string s = "alpha,beta\n";
  for (std::size_t i = 0; i < rows; ++i) s += "9361900,561929\n";
  return s;
}

// The system's own /dev entries must never be at stake, since a simhost that
// replaced them by files would break the machine for everyone when the tests
// run as root. As root the tests write to nodes of their own in the test's
// folder, which stand for the same devices (a symlink into /proc for
// /dev/stdout); without root, /dev cannot be changed and serves directly.
std::string safeDevice(const fs::path& dir, const char* name, unsigned major, unsigned minor) {
  if (::geteuid() != 0) return std::string("/dev/") + name;
  const fs::path node = dir / name;
  if (std::string(name) == "stdout") {
    fs::create_symlink("/proc/self/fd/1", node);
  } else if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) {
    return "";
  }
  return name;
}

class SimhostOutput : public SimhostCli {
 protected:
  // A device for the test (see safeDevice); the test fails where none can be made.
  std::string device(const char* name, unsigned major = 0, unsigned minor = 0) {
    const std::string path = safeDevice(dir_, name, major, minor);
    if (path.empty()) ADD_FAILURE() << "cannot make a device node " << name;
    return path;
  }
};

// Each kind of destination: what is there before, what must be there after.
TEST_F(SimhostOutput, EachKindOfDestinationIsWrittenTheWayItMustBe) {
  writeFile(dir_ / "in.csv", kInput);

  // A new file.
  Result r = simhost("run --fl 24 --in in.csv --out new.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir_ / "new.csv"), kOutput);

  // An existing file keeps its mode; a second hard link still names the same
  // file with the new contents.
  writeFile(dir_ / "old.csv", "earlier\n");
  fs::permissions(dir_ / "old.csv", fs::perms(0640));
  fs::create_hard_link(dir_ / "old.csv", dir_ / "link.csv");
  r = simhost("run --fl 24 --in in.csv --out old.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir_ / "old.csv"), kOutput);
  EXPECT_EQ(readFile(dir_ / "link.csv"), kOutput);
  EXPECT_EQ(fs::hard_link_count(dir_ / "old.csv"), 2u);
  EXPECT_EQ(fs::status(dir_ / "old.csv").permissions(), fs::perms(0640));

  // An existing file without other links is replaced whole, mode kept.
  fs::remove(dir_ / "link.csv");
  fs::permissions(dir_ / "old.csv", fs::perms(0600));
  r = simhost("run --fl 24 --in in.csv --width 2 --out old.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir_ / "old.csv"), kOutput);
  EXPECT_EQ(fs::status(dir_ / "old.csv").permissions(), fs::perms(0600));

  // A symlink stays a link; its target (in another folder) gets the output.
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("sub/target.csv", dir_ / "link-to-sub.csv");
  r = simhost("run --fl 24 --in in.csv --out link-to-sub.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link-to-sub.csv"));
  EXPECT_EQ(readFile(dir_ / "sub/target.csv"), kOutput);

  // /dev/stdout is written in place, whatever stands behind it.
  const std::string stdoutLink = device("stdout");
  r = simhost("run --fl 24 --in in.csv --out " + stdoutLink);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kOutput);

  // No temporary file anywhere.
  EXPECT_EQ(filesExcept({"in.csv", "new.csv", "old.csv", "link-to-sub.csv", "sub", "stdout"}),
            std::vector<std::string>{});
  std::vector<std::string> inSub;
  for (const auto& e : fs::directory_iterator(dir_ / "sub"))
    inSub.push_back(e.path().filename().string());
  EXPECT_EQ(inSub, std::vector<std::string>{"target.csv"});
}

// A FIFO is written in place while a reader takes the rows as they come;
// it stays a FIFO.
TEST_F(SimhostOutput, AFifoIsWrittenInPlaceToItsReader) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  constexpr std::size_t kRows = 50000;  // well beyond a pipe's buffer
  writeFile(dir_ / "in.csv", repeatedInput(kRows));
  std::string received;
  std::atomic<bool> readerDone{false};
  std::thread reader([&] {
    received = readFile(fifo);
    readerDone = true;
  });
  const Result r = simhost("run --fl 24 --in in.csv --out pipe");
  // A simhost that never opened the FIFO leaves the reader waiting in open(): a writer that
  // comes and goes at once lets it see the end, so the test fails instead of hanging.
  while (!readerDone) {
    const int wake = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (wake >= 0) ::close(wake);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(received == repeatedOutput(kRows)) << received.size() << " bytes received";
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(filesExcept({"in.csv", "pipe"}), std::vector<std::string>{});
}

// A device that refuses the output is an error, never a success, and stays
// the device.
TEST_F(SimhostOutput, AFullDeviceIsAnError) {
  writeFile(dir_ / "in.csv", kInput);
  const std::string full = device("full", 1, 7);
  const Result r = simhost("run --fl 24 --in in.csv --out " + full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "simhost: " + full + ": cannot write: No space left on device\n");
  EXPECT_TRUE(fs::is_character_file(dir_ / full));
  EXPECT_EQ(filesExcept({"in.csv", "full"}), std::vector<std::string>{});
}

// An error late in the input, after the first chunks of output were written,
// a missing folder or a symlink loop: the earlier file untouched and no
// temporary left.
TEST_F(SimhostOutput, AFailedRunLeavesNoPartialOutput) {
  writeFile(dir_ / "in.csv", repeatedInput(20000) + "1,2\n");
  writeFile(dir_ / "out.csv", "earlier\n");
  Result r = simhost("run --fl 24 --in in.csv --out out.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("in.csv:20002: expected 3 cells"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(dir_ / "out.csv"), "earlier\n");

  r = simhost("run --fl 24 --in in.csv --out missing/out.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("simhost: missing/out.csv: cannot write: No such file or directory"),
            std::string::npos)
      << r.err;

  // A symlink that leads nowhere but to itself stays as it is.
  fs::create_symlink("loop.csv", dir_ / "loop.csv");
  r = simhost("run --fl 24 --in in.csv --out loop.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("simhost: loop.csv: cannot write: Too many levels of symbolic links"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "loop.csv"));
  EXPECT_EQ(filesExcept({"in.csv", "out.csv", "loop.csv"}), std::vector<std::string>{});
}

// A small tmpfs in the test's folder, unmounted at the end; mounted() is
// false where the test may not mount one.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, const char* size) : at_(at) {
    fs::create_directory(at_);
    const std::string options = std::string("size=") + size;
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// A full disk: an output with a second hard link, whose new contents the disk
// cannot hold beside the old ones, and a new output whose temporary file does
// not fit. Each says that the disk is full, leaves the earlier bytes under
// every name and no temporary file.
TEST_F(SimhostOutput, AFullDiskLeavesEveryOutputAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const SmallDisk disk(dir_ / "disk", "2m");
  if (!disk.mounted()) GTEST_SKIP() << "this system refuses to mount a tmpfs";
  // 60000 rows make 900 KB of output: the temporary file fits beside the
  // filler and the old output, the new contents in place of the old do not.
  writeFile(dir_ / "in.csv", repeatedInput(60000));
  writeFile(dir_ / "disk/filler", std::string(600000, 'f'));
  const std::string earlier(100000, 'e');
  writeFile(dir_ / "disk/r.csv", earlier);
  fs::create_hard_link(dir_ / "disk/r.csv", dir_ / "disk/link.csv");
  Result r = simhost("run --fl 24 --in in.csv --out disk/r.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: disk/r.csv: cannot write: the disk is full (No space left on device)\n");
  EXPECT_TRUE(readFile(dir_ / "disk/r.csv") == earlier);
  EXPECT_TRUE(readFile(dir_ / "disk/link.csv") == earlier);
  EXPECT_EQ(fs::hard_link_count(dir_ / "disk/r.csv"), 2u);
  std::vector<std::string> onDisk;
  for (const auto& e : fs::directory_iterator(dir_ / "disk"))
    onDisk.push_back(e.path().filename().string());
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(onDisk, (std::vector<std::string>{"filler", "link.csv", "r.csv"}));

  // With room for the new contents, both names get them.
  fs::remove(dir_ / "disk/filler");
  r = simhost("run --fl 24 --in in.csv --out disk/r.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(readFile(dir_ / "disk/link.csv") == repeatedOutput(60000));

  // A temporary file that does not fit.
  writeFile(dir_ / "disk/filler", std::string(1200000, 'f'));
  r = simhost("run --fl 24 --in in.csv --out disk/new.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: disk/new.csv: cannot write: the disk is full (No space left on device)\n");
  EXPECT_FALSE(fs::exists(dir_ / "disk/new.csv"));
  onDisk.clear();
  for (const auto& e : fs::directory_iterator(dir_ / "disk"))
    onDisk.push_back(e.path().filename().string());
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(onDisk, (std::vector<std::string>{"filler", "link.csv", "r.csv"}));
}

// A file-size limit (ulimit -f) ends simhost by SIGXFSZ, in sequence and on
// threads, with its line on stderr, the earlier output and no temporary file.
TEST_F(SimhostOutput, AFileSizeLimitEndsTheRunAndLeavesTheOutputAsItWas) {
  writeFile(dir_ / "in.csv", repeatedInput(60000));  // 900 KB out, 2 chunks in
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    writeFile(dir_ / "out.csv", "earlier\n");
    const Result r = shell("(ulimit -c 0 && ulimit -f 100 && exec " + shellWord(SIMHOST_EXE) +
                           " run --fl 24 --jobs " + jobs + " --in in.csv --out out.csv)");
    EXPECT_EQ(r.status, 128 + SIGXFSZ);
    EXPECT_EQ(r.err, "simhost: stopped by SIGXFSZ: a file reached the size limit (ulimit -f)\n");
    EXPECT_EQ(readFile(dir_ / "out.csv"), "earlier\n");
    EXPECT_EQ(filesExcept({"in.csv", "out.csv"}), std::vector<std::string>{});
  }
}

// simhost started with its input on a FIFO that the test holds open, so that
// it waits for rows with its output file open.
class SimhostSignal : public SimhostCli {
 protected:
  pid_t start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = (dir_ / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The signals of the tests reach simhost at their default action, even
    // where the test itself runs with them ignored (a background job) or
    // blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t set;
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attributes, &set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    posix_spawnattr_setsigdefault(&attributes, &set);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, SIMHOST_EXE, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return pid;
  }

  // The status of simhost once it ends; killed (and a failure) when it has
  // not ended after 10 s.
  int waitForEnd(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "simhost did not end on the signal";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return status;
  }

  // The FIFO opened for writing once simhost opens it for reading; -1 when
  // simhost ends without opening it, or has not opened it after 10 s. A
  // blocking open would wait for ever for a simhost that never comes.
  int openWriter(const fs::path& fifo, pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
      }
      if (errno != ENXIO) break;
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ADD_FAILURE() << "simhost ended without opening its input FIFO: "
                      << readFile(dir_ / "stderr.txt");
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "simhost did not open its input FIFO";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }

  // True once a file whose name starts with `prefix` is in the test's folder.
  bool waitForFile(const std::string& prefix) {
    for (int i = 0; i < 1000; ++i) {
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

// The name simhost gives a signal in its line on stderr.
std::string signalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return std::to_string(sig);
  }
}

// No core file from a signal whose default action dumps one (SIGQUIT).
void noCoreFiles() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

TEST_F(SimhostSignal, ASignalRemovesTheTemporaryFileAndEndsTheProcessByThatSignal) {
  noCoreFiles();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    const fs::path fifo = dir_ / "input";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeFile(dir_ / "out.csv", "earlier\n");
    const pid_t pid = start({SIMHOST_EXE, "run", "--fl", "24", "--in", fifo.string(), "--out",
                             (dir_ / "out.csv").string()});
    // Rows that fill the first chunk of output, then the input stays open.
    const int writer = openWriter(fifo, pid);
    ASSERT_GE(writer, 0);
    const std::string rows = repeatedInput(10000);
    ASSERT_EQ(::write(writer, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    ASSERT_TRUE(waitForFile("out.csv.tmp-"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, sig);
    const int status = waitForEnd(pid);
    ::close(writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(readFile(dir_ / "stderr.txt"), "simhost: stopped by " + signalName(sig) + "\n");
    EXPECT_EQ(readFile(dir_ / "out.csv"), "earlier\n");
    EXPECT_EQ(filesExcept({"input", "out.csv", "stderr.txt"}), std::vector<std::string>{});
    fs::remove(fifo);
  }
}

// The same on threads, where the signal may come to any of them: a sparse
// input of zeros, 3 * 10^7 rows, which --check makes last a few seconds at
// least (the signal comes 0.1 s after the output file).
TEST_F(SimhostSignal, ASignalEndsARunOnThreadsTheSameWay) {
  noCoreFiles();
  { std::ofstream sparse(dir_ / "zeros.i32", std::ios::binary); }
  fs::resize_file(dir_ / "zeros.i32", std::uintmax_t{12} * 30000000);
  writeFile(dir_ / "out.csv", "earlier\n");
  const pid_t pid = start({SIMHOST_EXE, "run", "--fl", "24", "--jobs", "4", "--check", "--in",
                           (dir_ / "zeros.i32").string(), "--out", (dir_ / "out.csv").string()});
  ASSERT_TRUE(waitForFile("out.csv.tmp-"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(pid, SIGQUIT);
  const int status = waitForEnd(pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << "status " << status;
  EXPECT_EQ(readFile(dir_ / "stderr.txt"), "simhost: stopped by SIGQUIT\n");
  EXPECT_EQ(readFile(dir_ / "out.csv"), "earlier\n");
  EXPECT_EQ(filesExcept({"zeros.i32", "out.csv", "stderr.txt"}), std::vector<std::string>{});
}

// The whole input is never held: a few million rows run under an address
// space limit far below the input's size. Sanitizers reserve terabytes of
// address space for their shadow memory, so the limit can only be set on
// builds without them.
TEST_F(SimhostOutput, ALongInputRunsInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit cannot hold a sanitized build";
#endif
  constexpr long kRows = 3000000;    // 75 MB of input, 45 MB of output
  constexpr long kLimitKiB = 16384;  // simhost's whole address space: 16 MiB
  const std::string generate = "awk 'BEGIN { print \"d,q,theta\"; for (i = 0; i < " +
                               std::to_string(kRows) +
                               "; i++) print \"8388608,-4194304,1398101\" }'";
  const Result r =
      shell("(" + generate + " | (ulimit -v " + std::to_string(kLimitKiB) + " && exec " +
            shellWord(SIMHOST_EXE) + " run --fl 24 --width 3 --out out.csv))");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string row = "9361900,561929\n";
  EXPECT_EQ(fs::file_size(dir_ / "out.csv"),
            std::string("alpha,beta\n").size() + kRows * row.size());
  // The limit is real: simhost does not even start in a tenth of it.
  const Result over = shell("(ulimit -v 2048 && exec " + shellWord(SIMHOST_EXE) + " demo)");
  EXPECT_NE(over.status, 0);
}

// Progress shows on a terminal only, never in the CSV: run under a
// pseudo-terminal (script), with a pause in the input so that it lasts. The
// rows before the pause are run as they come, not held back for more.
TEST_F(SimhostOutput, ProgressGoesToTheTerminalAndNotToTheOutput) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
  writeFile(dir_ / "in.csv", repeatedInput(1000));
  const std::string inner = "{ cat in.csv; sleep 1; tail -n 1000 in.csv; } | " +
                            shellWord(SIMHOST_EXE) + " run --fl 24 --out out.csv";
  const Result r = shell("script -qec \"" + inner + "\" /dev/null");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("simhost: 2000 rows read, run and written\r\n"), std::string::npos) << r.out;
  EXPECT_TRUE(readFile(dir_ / "out.csv") == repeatedOutput(2000));
  // Without a terminal, nothing.
  const Result quiet = shell("({ cat in.csv; sleep 1; } | " + shellWord(SIMHOST_EXE) +
                             " run --fl 24 --out out.csv)");
  EXPECT_EQ(quiet.err, "");
}

#endif  // !_WIN32

using SimhostModule = SimhostCli;

// The null device is written in place on every system, never replaced by a
// file of that name.
TEST_F(SimhostModule, TheNullDeviceIsWrittenInPlace) {
#if defined(_WIN32)
  const std::string device = "NUL";
#else
  const std::string device = safeDevice(dir_, "null", 1, 3);
  ASSERT_NE(device, "");
#endif
  writeFile(dir_ / "in.csv", kInput);
  const Result r = simhost("run --fl 24 --in in.csv --out " + device);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(filesExcept({"in.csv", "null"}), std::vector<std::string>{});
#if !defined(_WIN32)
  EXPECT_TRUE(fs::is_character_file(dir_ / device) || device == "/dev/null");
#endif
}

// The same bytes on every system: standard output (by default and as "-")
// and an output file hold the same LF-ended rows, and messages end in LF.
TEST_F(SimhostModule, StandardOutputHoldsTheSameBytesAsAFile) {
  writeFile(dir_ / "in.csv", kInput);
  const Result toStdout = simhost("run --fl 24 --in in.csv");
  const Result toDash = simhost("run --fl 24 --in in.csv --out -");
  const Result toFile = simhost("run --fl 24 --in in.csv --out out.csv");
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(readFile(dir_ / "out.csv"), kOutput);
  EXPECT_EQ(toStdout.out, kOutput);
  EXPECT_EQ(toDash.out, kOutput);
  const Result error = simhost("run --fl 24 --in missing.csv");
  EXPECT_EQ(error.err, "simhost: missing.csv: cannot read: No such file or directory\n");
}

// A reader that closes the pipe after one line ends simhost quietly, with
// status 0: it took what it wanted.
TEST_F(SimhostModule, AClosedPipeEndsQuietly) {
  std::string rows = "d,q,theta\n";
  for (int i = 0; i < 100000; ++i) rows += "8388608,-4194304,1398101\n";
  writeFile(dir_ / "in.csv", rows);
  const std::string command = shellWord(SIMHOST_EXE) + " run --fl 24 --in " +
                              shellWord(dir_ / "in.csv") + " 2>" + shellWord(dir_ / "err.txt");
#if defined(_WIN32)
  // cmd takes the outer quotes off a command line that starts with one.
  std::FILE* pipe = _wpopen(wide("\"" + command + "\"").c_str(), L"rb");
#else
  std::FILE* pipe = ::popen(command.c_str(), "r");
#endif
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  EXPECT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  EXPECT_STREQ(line, "alpha,beta\n");
#if defined(_WIN32)
  const int status = _pclose(pipe);
#else
  const int raw = ::pclose(pipe);
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(dir_ / "err.txt"), "");
}

// Names outside ASCII reach the files and the messages as they are: the
// input, the output, a missing file, a module in such a folder, and simhost
// itself installed in one (the module beside it found there).
TEST_F(SimhostModule, NamesOutsideAsciiWorkEverywhere) {
  writeFile(dir_ / utf8Path("in \u00fc.csv"), kInput);
  Result r = simhost("run --fl 24 --in \"in \u00fc.csv\" --out \"out \u00e9\u4e2d.csv\"");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir_ / utf8Path("out \u00e9\u4e2d.csv")), kOutput);
  EXPECT_EQ(filesExcept({"in \u00fc.csv", "out \u00e9\u4e2d.csv"}), std::vector<std::string>{});

  r = simhost("run --fl 24 --in \"nonexist_\u00fc.csv\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "simhost: nonexist_\u00fc.csv: cannot read: No such file or directory\n");

  const fs::path bin = fs::path(SIMHOST_EXE).parent_path();
  const fs::path folder = dir_ / utf8Path("mod\u00fcl \u00e9");
  fs::create_directory(folder);
  for (const auto& e : fs::directory_iterator(bin)) {
    const std::string name = utf8Name(e.path().filename());
    const bool shipped = name == SIMHOST_MODULE_FILE || name == fs::path(SIMHOST_EXE).filename() ||
                         name.rfind("libkiv", 0) == 0 || name.rfind("libvy", 0) == 0 ||
                         name.rfind("libfixedpoint", 0) == 0;
    if (shipped && e.is_regular_file()) fs::copy_file(e.path(), folder / e.path().filename());
  }
  r = simhost("demo --module \"mod\u00fcl \u00e9/" SIMHOST_MODULE_FILE "\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("alpha 0.98 LSB"), std::string::npos) << r.out;
  r = shell(shellWord(folder / fs::path(SIMHOST_EXE).filename()) + " --version");
  EXPECT_EQ(r.status, 0) << r.err;
  // The module beside it, named relative to the current folder.
  EXPECT_NE(r.out.find("module mod\u00fcl \u00e9"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(SIMHOST_MODULE_FILE ", version "), std::string::npos) << r.out;
}

// A module of the other width, or for the other system, is named as such: the
// loader's own reason ("Bad EXE format", "wrong ELF class") does not say what
// to do. The files carry just the headers that tell it.
TEST_F(SimhostModule, AModuleOfAnotherWidthOrSystemIsNamedAsSuch) {
  auto pe = [](bool wide64) {
    std::string h(1024, '\0');
    h[0] = 'M', h[1] = 'Z', h[0x3C] = char(0x80);
    h.replace(0x80, 4, std::string("PE\0\0", 4));
    h[0x84] = wide64 ? char(0x64) : char(0x4C), h[0x85] = wide64 ? char(0x86) : char(0x01);
    h[0x98] = 0x0B, h[0x99] = wide64 ? 0x02 : 0x01;  // the optional header's magic
    return h;
  };
  auto elf = [](bool wide64) {
    std::string h(1024, '\0');
    h.replace(0, 4,
              "\x7F"
              "ELF");
    h[4] = wide64 ? 2 : 1, h[5] = 1, h[6] = 1;
    return h;
  };
  constexpr bool k64 = sizeof(void*) == 8;
#if defined(_WIN32)
  const std::string otherWidth = pe(!k64), otherSystem = elf(k64);
  const std::string system = "an ELF shared object; this simhost loads Windows modules";
#else
  const std::string otherWidth = elf(!k64), otherSystem = pe(k64);
  const std::string system = "a Windows module; this simhost loads ELF shared objects";
#endif
  const std::string width = k64 ? "32-bit module; use the 32-bit simhost (this simhost is 64-bit)"
                                : "64-bit module; use the 64-bit simhost (this simhost is 32-bit)";
  for (const auto& [bytes, reason] :
       {std::pair{otherWidth, width}, std::pair{otherSystem, system}}) {
    SCOPED_TRACE(reason);
    writeFile(dir_ / SIMHOST_MODULE_FILE, bytes);
    const Result r = simhost(std::string("demo --module ") + SIMHOST_MODULE_FILE);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("simhost: cannot load the module " SIMHOST_MODULE_FILE ": ", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find(SIMHOST_MODULE_FILE ": " + reason + "\n"), std::string::npos) << r.err;
  }
}

// --version names simhost's version and the version marker of the module it
// loads; a module without a marker says so.
TEST_F(SimhostModule, VersionNamesTheLoadedModule) {
  Result r = simhost("--version");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string version = ", version " SIMHOST_VERSION "\n";
  EXPECT_EQ(r.out.rfind("simhost " SIMHOST_VERSION "\nmodule ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - version.size()), version) << r.out;
  EXPECT_NE(r.out.find(SIMHOST_MODULE_FILE + version), std::string::npos) << r.out;
  r = simhost("--version --module " + shellWord(REFUSING_MODULE));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(", version unknown (the module carries no version marker)\n"),
            std::string::npos)
      << r.out;
  r = simhost("demo");
  EXPECT_EQ(r.out.rfind("brennoquax inverse Park (module version " SIMHOST_VERSION "), ", 0), 0u)
      << r.out;
}

// An output that is the input, under any name, or that is another output is
// refused before anything is written: the input keeps its bytes and no file
// appears.
TEST_F(SimhostModule, NoOutputTakesThePlaceOfTheInputOrOfAnotherOutput) {
  writeFile(dir_ / "in.csv", kInput);
  fs::create_hard_link(dir_ / "in.csv", dir_ / "hard.csv");
#if !defined(_WIN32)
  fs::create_symlink("in.csv", dir_ / "sym.csv");
#endif
  const std::string isInput =
      "is the input file (--in in.csv): simhost never writes over its input";
  const std::string sameFile = "are the same file: give each output a file of its own";
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
    {"--in in.csv --out in.csv", "--out in.csv " + isInput},
    {"--in in.csv --out ./in.csv", "--out ./in.csv " + isInput},
    {"--in in.csv --out hard.csv", "--out hard.csv " + isInput},
    {"--in in.csv --plot in.csv", "--plot in.csv " + isInput},
    {"--in in.csv --out new.csv --plot ./new.csv",
     "--out new.csv and --plot ./new.csv " + sameFile},
    {"--in in.csv --out hard.csv --plot in.csv", "--out hard.csv " + isInput},
    {"--in in.csv --plot -",
     "--out and --plot both write to standard output: give each output a file of its own"},
#if !defined(_WIN32)
    {"--in in.csv --out sym.csv", "--out sym.csv " + isInput},
    {"--in sym.csv --out in.csv",
     "--out in.csv is the input file (--in sym.csv): simhost never writes over its input"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = simhost("run --fl 24 " + c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "simhost: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir_ / "in.csv"), kInput);
    EXPECT_EQ(filesExcept({"in.csv", "hard.csv", "sym.csv"}), std::vector<std::string>{});
  }
#if !defined(_WIN32)
  // Standard input or output redirected to the input file is that file too.
  Result r = shell("(" + shellWord(SIMHOST_EXE) + " run --fl 24 --out in.csv <in.csv)");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: --out in.csv is the input file (standard input): simhost never "
            "writes over its input\n");
  r = shell("(" + shellWord(SIMHOST_EXE) + " run --fl 24 --in in.csv >>in.csv)");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: standard output is the input file (--in in.csv): simhost never "
            "writes over its input\n");
  EXPECT_EQ(readFile(dir_ / "in.csv"), kInput);
#endif
}

// A bare module name is the file in the current folder, never one on the
// loader's search path; a file that is no module fails with the loader's own
// reason, before any input is read.
TEST_F(SimhostModule, ABareNameIsAFileInTheCurrentFolder) {
  fs::copy_file(REFUSING_MODULE, dir_ / SIMHOST_MODULE_FILE);
  Result r = simhost(std::string("run --fl 24 --module ") + SIMHOST_MODULE_FILE, kInput);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Input must be signed 32-bit fixed-point"), std::string::npos) << r.err;

  writeFile(dir_ / "notlib.so", "not a module\n");
  r = simhost("run --fl 24 --module notlib.so", "this input is never read");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("simhost: cannot load the module "), std::string::npos) << r.err;
#if !defined(_WIN32)
  EXPECT_NE(r.err.find("file too short"), std::string::npos) << r.err;
#endif
  EXPECT_EQ(r.err.find("header"), std::string::npos) << r.err;
}

// Mistakes on the command line: "simhost:" first, status 2, in simhost's own
// words (not the parser's), the same words for every option that takes a
// whole number, and the hint to the command's help.
TEST_F(SimhostModule, UsageErrorsSayWhatIsWrongAndExitWithTwo) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"run --fl abc", "simhost: --fl: 'abc' is not a whole number\n"},
      {"run --fl 24 --width abc", "simhost: --width: 'abc' is not a whole number\n"},
      {"run --fl 24 --width 2.5", "simhost: --width: '2.5' is not a whole number\n"},
      {"run --fl 24 --width 0", "simhost: --width: 0 is outside 1 to 16777216\n"},
      {"report --samples 1e3", "simhost: --samples: '1e3' is not a whole number\n"},
      {"report --seed -1", "simhost: --seed: '-1' is not a whole number\n"},
      {"run",
       "simhost: run: --fl is required: Fraction length of every signal, 1 to 29 (a word x "
       "stands for x / 2^fl)\nrun 'simhost run --help' for the options\n"},
      {"run --fl 24 --colour",
       "simhost: run: --colour: unknown option\nrun 'simhost run --help' for the options\n"},
      {"run --fl 24 --override sometimes", "simhost: --override: "},
      {"launch",
       "simhost: 'launch' is not a command; the commands are demo, run, report, bench\nrun "
       "'simhost --help' for the options\n"},
      {"run --fl 24 --fl 20", "simhost: run: --fl takes one value; it was given 2 times\n"},
      {"run --fl 24 --in a.csv --in b.csv",
       "simhost: run: --in takes one value; it was given 2 times\n"},
      {"run --fl", "simhost: run: --fl needs a value\n"},
      {"run --fl 24 20 --width 4",
       "simhost: run: unexpected argument '20': every value follows its option, as in --width "
       "4\n"},
      {"run --fl 24 x y", "simhost: run: unexpected argument 'x'"},
      {"run -fl 24",
       "simhost: -fl: a long option takes two dashes: --fl\nrun 'simhost run --help' for the "
       "options\n"},
      {"demo -trace", "simhost: -trace: a long option takes two dashes: --trace\n"},
      {"-version", "simhost: -version: a long option takes two dashes: --version\n"},
      {"run --fl 24 -colour",
       "simhost: -colour: unknown option (simhost's options begin with --)\n"},
      {"run --fl 24 --element 1", "simhost: --element requires --plot\n"},
      {"run --fl 24 --out \"\"",
       "simhost: --out: an empty name names no file; give a file, or - for standard output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = simhost(c.args, kInput);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Bytes from a file are shown escaped, so that a binary file cannot drive the
// terminal (and a NUL does not cut the message short).
TEST_F(SimhostModule, UnprintableBytesInAMessageAreEscaped) {
  writeFile(dir_ / "in.csv", std::string("d,q,theta\n1,\x1b[2J\0\x7f,3\n", 20));
  const Result r = simhost("run --fl 24 --in in.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: in.csv:2: cell q is not a whole number: '\\x1B[2J\\x00\\x7F' (raw words "
            "are signed 32-bit integers; use --real for real values)\n");
}

// Help names each option's value as the guide does and shows its default,
// with no line beyond 79 columns.
TEST_F(SimhostModule, HelpShowsEveryDefault) {
  const Result run = simhost("run --help");
  ASSERT_EQ(run.status, 0);
  for (const char* shown :
       {"--width W             Elements per time step", "(default: 1)", "--in FILE", "(default: -)",
        "--override off|double|single", "(default: off)", "(default: brennoquax beside simhost",
        "--fl N                Fraction length", "(required)"})
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
  const Result report = simhost("report --help");
  for (const char* shown : {"(default: 20000)", "--seed S", "(default: 1)"})
    EXPECT_NE(report.out.find(shown), std::string::npos) << shown << "\n" << report.out;
  for (const char* command : {"", "demo ", "run ", "report ", "bench "}) {
    std::istringstream lines(simhost(std::string(command) + "--help").out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << command << line;
      EXPECT_EQ(line.find("Needs:"), std::string::npos) << command << line;
    }
  }
}

}  // namespace
