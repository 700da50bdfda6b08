// Runs the built simhost as a user does: through the system's shell (sh, or
// cmd on Windows) in a folder of the test's own, with files for its standard
// input, output and error.
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace simhost_test {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// The file's bytes, as they are: simhost writes the same bytes on every system.
inline std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The path a UTF-8 name stands for, on every system.
inline fs::path utf8Path(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

// A path's name as UTF-8.
inline std::string utf8Name(const fs::path& p) {
  const std::u8string name = p.u8string();
  return std::string(name.begin(), name.end());
}

#if defined(_WIN32)
inline std::wstring wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring w(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
  return w;
}
#endif

// Runs a command line (UTF-8) through the system's shell; its exit status.
inline int runShell(const std::string& commandLine) {
#if defined(_WIN32)
  // The wide form, so that cmd and the program get every character of it.
  return _wsystem(wide(commandLine).c_str());
#else
  const int raw = std::system(commandLine.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

// A path as one word for the shell that std::system runs: sh, or cmd on
// Windows, where a path needs its drive once the command has changed folder.
inline std::string shellWord(const fs::path& p) {
#if defined(_WIN32)
  return "\"" + utf8Name(fs::absolute(p).make_preferred()) + "\"";
#else
  return "'" + utf8Name(p) + "'";
#endif
}

inline int processId() {
#if defined(_WIN32)
  return _getpid();
#else
  return ::getpid();
#endif
}

inline void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

class SimhostCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("simhost_cli_" + std::to_string(processId()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs simhost with the arguments (a shell word list) in the test's folder.
  Result simhost(const std::string& args, const std::string& stdinText = "") {
    return shell(shellWord(SIMHOST_EXE) + " " + args, stdinText);
  }

  // Runs a shell command in the test's folder, its output and error caught.
  Result shell(const std::string& commandLine, const std::string& stdinText = "") {
    const fs::path in = dir_ / "stdin.txt", out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    writeFile(in, stdinText);
    const std::string command = inFolder(commandLine) + " <" + shellWord(in) + " >" +
                                shellWord(out) + " 2>" + shellWord(err);
    Result r;
    r.status = runShell(command);
    r.out = readFile(out);
    r.err = readFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  // Runs simhost as simhost() does, but with its standard output a pipe that
  // the test reads to its end.
  Result simhostIntoPipe(const std::string& args, const std::string& stdinText = "") {
    const fs::path in = dir_ / "stdin.txt", err = dir_ / "stderr.txt";
    writeFile(in, stdinText);
    const std::string command = inFolder(shellWord(SIMHOST_EXE) + " " + args) + " <" +
                                shellWord(in) + " 2>" + shellWord(err);
#if defined(_WIN32)
    // cmd takes the outer quotes off a command line that starts with one.
    std::FILE* pipe = _wpopen(wide("\"" + command + "\"").c_str(), L"rb");
#else
    std::FILE* pipe = ::popen(command.c_str(), "r");
#endif
    Result r;
    if (pipe == nullptr) {
      ADD_FAILURE() << "cannot open a pipe from " << command;
      return r;
    }
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      r.out.append(buffer, n);
#if defined(_WIN32)
    r.status = _pclose(pipe);
#else
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.err = readFile(err);
    fs::remove(in);
    fs::remove(err);
    return r;
  }

  // Files left in the test's folder, other than the given ones.
  std::vector<std::string> filesExcept(std::initializer_list<std::string> keep) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = utf8Name(e.path().filename());
      if (std::find(keep.begin(), keep.end(), name) == keep.end()) left.push_back(name);
    }
    return left;
  }

  fs::path dir_;

 private:
  // The command line run in the test's folder.
  std::string inFolder(const std::string& commandLine) const {
#if defined(_WIN32)
    return "cd /d " + shellWord(dir_) + " && " + commandLine;
#else
    return "cd " + shellWord(dir_) + " && " + commandLine;
#endif
  }
};

}  // namespace simhost_test
