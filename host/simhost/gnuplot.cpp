/*
 * Finds a gnuplot program, feeds it a script through a pipe and collects what it prints. Its
 * output goes to a temporary file rather than a second pipe: simhost reads nothing until the
 * script is written and the program has ended, so a full output pipe could leave both sides
 * waiting for each other. The Windows and POSIX versions of runGnuplot follow the same order:
 * start the program, close the pipe's read end, write, close the write end, wait, then read the
 * file from its start.
 */
#include "host/simhost/gnuplot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/sim/file_names.h"
#include "host/simhost/messages.h"
#include "host/simhost/signal_csv.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
extern char** environ;
#endif

namespace simhost {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr char kPathSeparator = ';';
constexpr char kProgramFile[] = "gnuplot.exe";
constexpr char kInstallAdvice[] =
    "install gnuplot for Windows (its installer can add its bin folder, which holds "
    "gnuplot.exe, to the PATH)";
#else
constexpr char kPathSeparator = ':';
constexpr char kProgramFile[] = "gnuplot";
constexpr char kInstallAdvice[] = "install it (Debian: apt-get install gnuplot-nox)";
#endif

// An unset variable and an empty one both give an empty string, which findGnuplot takes as no
// choice made.
std::string environmentValue(const char* name) {
#if defined(_WIN32)
  // The wide lookup keeps characters that the code page cannot hold.
  const wchar_t* value = _wgetenv(sim::wideFromUtf8(name).c_str());
  return value != nullptr ? sim::utf8FromWide(value) : std::string();
#else
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
#endif
}

bool isProgram(const std::string& path) {
  std::error_code ec;
  const fs::path p = sim::pathFromUtf8(path);
  // The error_code overload makes a missing or unreadable path a plain false instead of an
  // exception.
  if (!fs::is_regular_file(p, ec)) return false;
#if defined(_WIN32)
  return true;
#else
  // Without the execute check, a plain file called gnuplot in an early PATH folder would hide a
  // working program in a later one.
  return ::access(path.c_str(), X_OK) == 0;
#endif
}

}  // namespace

std::string findGnuplot(const std::string& named) {
  const std::string fromVariable = environmentValue(kGnuplotVariable);
  // Both branches are const std::string lvalues, so this binds without a copy; fromVariable has to
  // be a named local that outlives it.
  const std::string& chosen = named.empty() ? fromVariable : named;
  if (!chosen.empty()) {
    if (isProgram(chosen)) return chosen;
    // A program that was named but does not fit is an error; the search does not fall back to the
    // PATH. The message tells whether the option or the variable named it.
    throw InputError((named.empty() ? std::string(kGnuplotVariable) + "=" : "--gnuplot ") + chosen +
                     ": no such program, so the plot cannot be drawn");
  }
  const std::string path = environmentValue("PATH");
  // Each pass takes one folder. The last has no separator after it, so end becomes path.size() and
  // start then moves past it, which ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(kPathSeparator, start);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(start, end - start);
    // Empty entries, as between the separators in /a::/b, are skipped, so the current folder is
    // not searched on their account.
    if (!folder.empty()) {
      const std::string candidate = sim::utf8FromPath(sim::pathFromUtf8(folder) / kProgramFile);
      if (isProgram(candidate)) return candidate;
    }
    start = end + 1;
  }
  throw InputError(std::string("gnuplot is not installed (no ") + kProgramFile +
                   " on the PATH), so the plot cannot be drawn: " + kInstallAdvice +
                   " or name the program with --gnuplot PATH or " + kGnuplotVariable);
}

void printGnuplotMessages(std::string_view messages) {
  while (!messages.empty()) {
    const std::size_t end = messages.find('\n');
    std::string_view line = messages.substr(0, end);
    // Without a final newline, end is npos and the rest is taken as the last line; end + 1 would
    // wrap to 0 and the loop would never finish.
    messages.remove_prefix(end == std::string_view::npos ? messages.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    printError("gnuplot: " + std::string(line));
  }
}

#if defined(_WIN32)

// A file for the program's output that goes when it is closed.
HANDLE messageFile(SECURITY_ATTRIBUTES& inherit) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  // A unique number of 0 makes GetTempFileNameW create the file to reserve its name, so the open
  // below uses CREATE_ALWAYS, which accepts an existing file.
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"shp", 0, name) == 0)
    return INVALID_HANDLE_VALUE;
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

int runGnuplot(const std::string& program, std::string_view script, std::string& messages) {
  messages.clear();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE output = messageFile(inherit);
  if (output == INVALID_HANDLE_VALUE) return -1;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    CloseHandle(output);
    return -1;
  }
  // The pipe was created with both ends inheritable. If gnuplot inherited the write end, it would
  // hold its own input open and never see the end of the script.
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  startup.hStdOutput = output;
  startup.hStdError = output;
  // The program's path as the one, quoted, word of its command line; a path
  // holds no quote on Windows.
  std::wstring commandLine = L"\"" + sim::wideFromUtf8(program) + L"\"";
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to its command line, hence the modifiable buffer. Handle inheritance
  // must be on for the three standard handles to reach the program.
  const BOOL started =
      CreateProcessW(sim::wideFromUtf8(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     0, nullptr, nullptr, &startup, &process);
  // With simhost's copy of the read end closed, writing to a gnuplot that has ended fails instead
  // of blocking on a full pipe.
  CloseHandle(readEnd);
  if (!started) {
    CloseHandle(writeEnd);
    CloseHandle(output);
    return -1;
  }
  bool written = true;
  while (!script.empty() && written) {
    DWORD n = 0;
    // WriteFile takes a 32-bit length, so the script goes in pieces of at most 1 MiB; the view
    // then advances by what was really written.
    const DWORD chunk = DWORD(script.size() < (1u << 20) ? script.size() : (1u << 20));
    written = WriteFile(writeEnd, script.data(), chunk, &n, nullptr) && n > 0;
    script.remove_prefix(n);
  }
  // Closing the write end is what ends gnuplot's input; waiting before this could last forever.
  CloseHandle(writeEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // The inherited handle shares its file position with this one, so after gnuplot's writing it
  // stands at the end and must be moved back.
  if (SetFilePointer(output, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(output, buffer, sizeof buffer, &n, nullptr) && n > 0)
      messages.append(buffer, n);
  }
  CloseHandle(output);
  // An incomplete script gives -1 whatever status the program returned, but messages is filled by
  // then and can tell why.
  return written ? int(status) : -1;
}

#else

int runGnuplot(const std::string& program, std::string_view script, std::string& messages) {
  messages.clear();
  // The program's output goes to a file of its own, removed when closed.
  std::FILE* output = std::tmpfile();
  if (output == nullptr) return -1;
  int fds[2];
  if (::pipe(fds) != 0) {
    std::fclose(output);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they were added, so the descriptors are duplicated
  // before the originals are closed.
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(output), 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(output), 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // A write end left open in the child would keep its standard input from ever reaching the end.
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // simhost ignores SIGPIPE; gnuplot gets the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The signal set above has no effect unless this flag is set.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself and does not search the PATH, so program has to be
  // a usable path, as findGnuplot returns.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    std::fclose(output);
    return -1;
  }
  // A gnuplot that ends early makes this a write error (EPIPE), not a signal.
  bool written = true;
  // A write may take only part of the script, so the rest is offered again; an interrupted write
  // is simply retried.
  while (!script.empty()) {
    const ssize_t n = ::write(fds[1], script.data(), script.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    script.remove_prefix(std::size_t(n));
  }
  ::close(fds[1]);
  int status = 0;
  // The wait is repeated when a signal interrupts it, so that status is filled in and the child is
  // reaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The program wrote through its own descriptor: read from the start.
  if (std::fseek(output, 0, SEEK_SET) == 0) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, output)) > 0;)
      messages.append(buffer, n);
  }
  std::fclose(output);
  if (!written) return -1;
  // A program ended by a signal gives 128 plus its number, as shells do: SIGKILL, 9, gives 137.
  // That keeps it apart from the -1 for a failed start or write.
  return WIFEXITED(status) ? WEXITSTATUS(status)
                           : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

#endif

}  // namespace simhost
