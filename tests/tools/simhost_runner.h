// Runs the built simhost as a user does: through the system's shell (sh, or
// cmd on Windows) in a folder of the test's own, with files for its standard
// input, output and error.
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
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

// The file's text; on Windows with its line ends (CR LF in text mode) as LF.
inline std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  std::string text = s.str();
#if defined(_WIN32)
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  text = lf;
#endif
  return text;
}

// A path as one word for the shell that std::system runs: sh, or cmd on
// Windows, where a path needs its drive once the command has changed folder.
inline std::string shellWord(const fs::path& p) {
#if defined(_WIN32)
  return "\"" + fs::absolute(p).make_preferred().string() + "\"";
#else
  return "'" + p.string() + "'";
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
#if defined(_WIN32)
    const std::string cd = "cd /d ";
#else
    const std::string cd = "cd ";
#endif
    const std::string command = cd + shellWord(dir_) + " && " + commandLine + " <" + shellWord(in) +
                                " >" + shellWord(out) + " 2>" + shellWord(err);
    const int raw = std::system(command.c_str());
    Result r;
#if defined(_WIN32)
    r.status = raw;
#else
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.out = readFile(out);
    r.err = readFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  // Files left in the test's folder, other than the given ones.
  std::vector<std::string> filesExcept(std::initializer_list<std::string> keep) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (std::find(keep.begin(), keep.end(), name) == keep.end()) left.push_back(name);
    }
    return left;
  }

  fs::path dir_;
};

}  // namespace simhost_test
