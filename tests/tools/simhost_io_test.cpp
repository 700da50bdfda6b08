// simhost as a tool among others: the kinds of output it writes (and what it
// never replaces), what a failure or a signal leaves behind, memory on a long
// streamed input, module paths, and its messages and their exit statuses.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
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
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, SIMHOST_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return pid;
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

TEST_F(SimhostSignal, ASignalRemovesTheTemporaryFileAndEndsTheProcessByThatSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path fifo = dir_ / "input";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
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
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(filesExcept({"input", "stderr.txt"}), std::vector<std::string>{});
    fs::remove(fifo);
  }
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

// A closed pipe on standard output ends simhost quietly, as head expects.
TEST_F(SimhostOutput, AClosedPipeEndsQuietly) {
  writeFile(dir_ / "in.csv", repeatedInput(100000));
  const Result r = shell("({ " + shellWord(SIMHOST_EXE) +
                         " run --fl 24 --in in.csv 2>err.txt; echo $? >status.txt; } | head -1)");
  EXPECT_EQ(r.out, "alpha,beta\n");
  EXPECT_EQ(readFile(dir_ / "err.txt"), "");
  EXPECT_EQ(readFile(dir_ / "status.txt"), "0\n");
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

// Mistakes on the command line: "simhost:" first, status 2, the same words
// for every option that takes a whole number.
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
      {"run", "simhost: --fl is required\n"},
      {"run --fl 24 --colour", "simhost: The following argument was not expected: --colour\n"},
      {"run --fl 24 --override sometimes", "simhost: --override: "},
      {"launch", "simhost: The following argument was not expected: launch\n"},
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

TEST_F(SimhostModule, HelpShowsEveryDefault) {
  const Result run = simhost("run --help");
  ASSERT_EQ(run.status, 0);
  for (const char* shown :
       {"--width INT=1", "--in TEXT=-", "--out TEXT=-", "=off", "=brennoquax beside simhost"})
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
  const Result report = simhost("report --help");
  for (const char* shown : {"=20000", "--seed UINT=1"})
    EXPECT_NE(report.out.find(shown), std::string::npos) << shown << "\n" << report.out;
}

}  // namespace
