// simhost's signal files beyond CSV: .npy and raw int32 words in and out,
// each giving the CSV run's words; binary inputs that do not fit the block's
// ports; runs on several threads; memory on a long input.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include "tests/tools/simhost_runner.h"

namespace {

using namespace simhost_test;
namespace fs = std::filesystem;

using Words = std::vector<std::int32_t>;  // row after row, the row's columns in order

std::string bytesOf(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void appendWords(std::string& out, const Words& words) {
  for (const std::int32_t w : words) {
    const auto u = static_cast<std::uint32_t>(w);
    for (int k = 0; k < 4; ++k) out += static_cast<char>((u >> (8 * k)) & 0xFF);
  }
}

Words wordsOf(std::string_view bytes) {
  Words words(bytes.size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::uint32_t u = 0;
    for (int k = 0; k < 4; ++k)
      u |= std::uint32_t{static_cast<unsigned char>(bytes[4 * i + k])} << (8 * k);
    words[i] = static_cast<std::int32_t>(u);
  }
  return words;
}

// An .npy file as NumPy writes one: version 1.0, the header padded to 64 bytes.
std::string npyFile(const std::string& dict, const Words& words) {
  std::string header = dict;
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  std::string out = "\x93NUMPY";
  out += '\x01';
  out += '\x00';
  out += static_cast<char>(header.size() & 0xFF);
  out += static_cast<char>(header.size() >> 8);
  out += header;
  appendWords(out, words);
  return out;
}

std::string npyDict(std::size_t rows, int columns, const char* descr = "<i4",
                    const char* order = "False") {
  return std::string("{'descr': '") + descr + "', 'fortran_order': " + order + ", 'shape': (" +
         std::to_string(rows) + ", " + std::to_string(columns) + "), }";
}

std::string csvOf(const Words& rows, const char* header) {
  std::string s = std::string(header) + "\n";
  for (std::size_t i = 0; i < rows.size(); i += 3)
    s += std::to_string(rows[i]) + "," + std::to_string(rows[i + 1]) + "," +
         std::to_string(rows[i + 2]) + "\n";
  return s;
}

// The words of an output file of any format.
Words outputWords(const std::string& bytes, const std::string& format) {
  if (format == "raw") return wordsOf(bytes);
  if (format == "npy") {
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    const std::size_t length = std::size_t(static_cast<unsigned char>(bytes[8])) |
                               std::size_t(static_cast<unsigned char>(bytes[9])) << 8;
    EXPECT_EQ((10 + length) % 64, 0u) << "the data starts on a 64-byte boundary";
    return wordsOf(std::string_view(bytes).substr(10 + length));
  }
  Words words;
  std::istringstream in(bytes);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "alpha,beta");
  while (std::getline(in, line)) {
    const std::size_t comma = line.find(',');
    words.push_back(std::stoi(line.substr(0, comma)));
    words.push_back(std::stoi(line.substr(comma + 1)));
  }
  return words;
}

// The threads a run took, from its --json object; -1 without one.
int jobsOf(const std::string& json) {
  const std::size_t at = json.find("\"jobs\": ");
  return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + 8);
}

// The processors this process may run on.
int allowedCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0)
    return std::popcount(static_cast<std::uint64_t>(process));
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
}

#if defined(__linux__)
// While it lives, the calling thread, and so each program it starts, may run
// on the first `count` of the processors it may run on now.
class PinnedToFirst {
 public:
  explicit PinnedToFirst(int count) {
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < count; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &set);
        ++n;
      }
    }
    sched_setaffinity(0, sizeof set, &set);
  }
  ~PinnedToFirst() { sched_setaffinity(0, sizeof before_, &before_); }
  PinnedToFirst(const PinnedToFirst&) = delete;
  PinnedToFirst& operator=(const PinnedToFirst&) = delete;

 private:
  cpu_set_t before_;
};
#endif

class SimhostSignals : public SimhostCli {};

// Every input format into every output format gives the CSV run's words, and
// the .npy header names the rows whether the input gave their count ahead or
// not. 1500 steps of width 7 cross the readers' buffers at odd places.
TEST_F(SimhostSignals, EveryFormatGivesTheCsvRunsWordsInEveryDirection) {
  std::mt19937 rng(20261224);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  constexpr std::size_t kRows = 1500 * 7;
  Words in{INT32_MIN, INT32_MAX, INT32_MIN, -1, 0, INT32_MAX};
  while (in.size() < 3 * kRows) in.push_back(any(rng));
  writeFile(dir_ / "in.csv", csvOf(in, "d,q,theta"));
  writeFile(dir_ / "in.npy", npyFile(npyDict(kRows, 3), in));
  std::string raw;
  appendWords(raw, in);
  writeFile(dir_ / "in.i32", raw);

  const Result reference = simhost("run --fl 24 --width 7 --in in.csv --out ref.csv");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const Words want = outputWords(bytesOf(dir_ / "ref.csv"), "csv");
  ASSERT_EQ(want.size(), 2 * kRows);

  const std::pair<const char*, const char*> outputs[] = {
      {"csv", "csv"}, {"npy", "npy"}, {"i32", "raw"}};
  for (const char* input : {"in.csv", "in.npy", "in.i32"}) {
    for (const auto& [extension, format] : outputs) {
      SCOPED_TRACE(std::string(input) + " -> " + extension);
      const std::string out = std::string("out.") + extension;
      const Result r =
          simhost(std::string("run --fl 24 --width 7 --in ") + input + " --out " + out);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(outputWords(bytesOf(dir_ / out), format) == want);
    }
    // Output files with the count ahead (from the .npy header, the raw
    // file's size) and afterwards (from CSV) are the same bytes.
    if (std::string(input) == "in.csv") fs::rename(dir_ / "out.npy", dir_ / "from_csv.npy");
  }
  EXPECT_EQ(bytesOf(dir_ / "out.npy"), bytesOf(dir_ / "from_csv.npy"));
  EXPECT_NE(bytesOf(dir_ / "out.npy").find("'shape': (10500, 2)"), std::string::npos);

  // Standard input and output: the format from --format, the count from the
  // .npy header.
  const Result piped = simhost("run --fl 24 --width 7 --format npy", bytesOf(dir_ / "in.npy"));
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, bytesOf(dir_ / "out.npy"));
  const Result rawPiped = simhost("run --fl 24 --width 7 --format raw", raw);
  ASSERT_EQ(rawPiped.status, 0) << rawPiped.err;
  EXPECT_TRUE(wordsOf(rawPiped.out) == want);
}

// A binary input that does not make whole rows and steps, or whose header
// does not describe the block's three inputs as int32 words, ends the run
// with a message and status 1 before any output; so does an .npy output to
// a stream when the input does not give the row count ahead.
TEST_F(SimhostSignals, ABinaryInputThatDoesNotFitThePortsEndsTheRunWithAMessage) {
  const Words six(18, 5);  // six rows
  std::string rawSix;
  appendWords(rawSix, six);
  struct Case {
    const char* name;
    std::string file;  // written to in.<ext> unless piped
    const char* args;
    bool piped;
    const char* message;
  };
  const Case cases[] = {
      {"raw, a partial row", rawSix + "abcd", "--in in.i32", false,
       "in.i32: 76 bytes are not whole rows of three int32 words (d, q, theta: 12 bytes a row): "
       "4 bytes are left over"},
      {"raw from a pipe, a partial row", rawSix + "ab", "--format raw", true,
       "<stdin>: 74 bytes are not whole rows of three int32 words (d, q, theta: 12 bytes a row): "
       "2 bytes are left over"},
      {"raw, rows not whole steps", rawSix, "--in in.i32 --width 4", false,
       "in.i32: 6 data rows do not make whole time steps of width 4: the last step, from data "
       "row 5 on, has only 2 rows"},
      {"raw from a pipe, rows not whole steps", rawSix, "--format raw --width 4", true,
       "<stdin>: 6 data rows do not make whole time steps of width 4: the last step, from data "
       "row 5 on, has only 2 rows"},
      {"npy, rows not whole steps", npyFile(npyDict(6, 3), six), "--in in.npy --width 5", false,
       "in.npy: 6 data rows do not make whole time steps of width 5: the last step, from data "
       "row 6 on, has only 1 row"},
      {"npy, two columns", npyFile(npyDict(9, 2), six), "--in in.npy", false,
       "in.npy: the array's shape is (9, 2); the block's inputs are (rows, 3): columns d, q, "
       "theta"},
      {"npy, one dimension",
       npyFile("{'descr': '<i4', 'fortran_order': False, 'shape': (18,), }", six), "--in in.npy",
       false, "in.npy: the array's shape is (18,); the block's inputs are (rows, 3)"},
      {"npy, doubles", npyFile(npyDict(3, 3, "<f8"), six), "--in in.npy", false,
       "in.npy: the array holds '<f8' values; simhost reads int32 words ('<i4')"},
      {"npy, Fortran order", npyFile(npyDict(6, 3, "<i4", "True"), six), "--in in.npy", false,
       "in.npy: the array is in Fortran order"},
      {"npy, fewer rows than announced", npyFile(npyDict(7, 3), six), "--in in.npy", false,
       "in.npy: the header announces 7 rows (7 x 12 bytes), but 72 bytes follow it"},
      {"npy from a pipe, fewer rows than announced", npyFile(npyDict(7, 3), six), "--format npy",
       true, "<stdin>: the file ends after 6 of the 7 rows the header announces"},
      {"npy from a pipe, more rows than announced", npyFile(npyDict(5, 3), six), "--format npy",
       true, "<stdin>: more data after the 5 rows the header announces"},
      {"npy, a 20-digit row count",
       npyFile("{'descr': '<i4', 'fortran_order': False, 'shape': (12345678901234567890, 3)}", six),
       "--in in.npy", false,
       "in.npy: the header announces 12345678901234567890 rows (12345678901234567890 x 12 bytes), "
       "but 72 bytes follow it"},
      {"npy, a 21-digit row count",
       npyFile("{'descr': '<i4', 'fortran_order': False, 'shape': (123456789012345678901, 3)}",
               six),
       "--in in.npy", false,
       "in.npy: the header announces 123456789012345678901 rows, more than simhost counts"},
      {"npy, a damaged header", npyFile("{'descr': '<i4', 'shape': (6, 3)}", six), "--in in.npy",
       false, "in.npy: the .npy header is not the dictionary of descr, fortran_order and shape"},
      {"not an npy file", "d,q,theta\n1,2,3\n", "--in in.npy", false,
       "in.npy: not a .npy file: it does not begin with \\x93NUMPY"},
      {"npy to a stream from CSV", "d,q,theta\n1,2,3\n", "--in in.csv --out - --format npy", false,
       "<stdout>: a .npy file begins with its row count, and the input does not give it ahead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string args = c.args;
    const std::size_t at = args.find("--in in.");
    if (!c.piped) writeFile(dir_ / args.substr(at + 5, args.find(' ', at + 5) - at - 5), c.file);
    const std::string out = args.find("--out") == std::string::npos ? " --out out.csv" : "";
    const Result r = simhost("run --fl 24 " + args + out, c.piped ? c.file : "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("simhost: ") + c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
  }
  // Real values are for CSV: refused as a command line when no file is CSV.
  writeFile(dir_ / "in.npy", npyFile(npyDict(6, 3), six));
  const Result real = simhost("run --fl 24 --real --in in.npy --out out.i32");
  EXPECT_EQ(real.status, 2);
  EXPECT_NE(real.err.find("simhost: --real: real values are for CSV files"), std::string::npos)
      << real.err;
  const Result realOut = simhost("run --fl 24 --real --in in.npy");
  EXPECT_EQ(realOut.status, 0) << realOut.err;
  EXPECT_EQ(realOut.out.substr(0, 11), "alpha,beta\n");
}

// An input of `rows` rows of random words, with what a CSV file may hold
// between them: blank lines, CR LF line ends, spaces around cells.
std::string untidyCsv(std::size_t rows, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  std::string s = "d,q,theta\r\n";
  for (std::size_t i = 0; i < rows; ++i) {
    s += std::to_string(any(rng)) + ", " + std::to_string(any(rng)) + "," +
         std::to_string(any(rng) >> (i % 7)) + (i % 3 == 0 ? "\r\n" : "\n");
    if (i % 101 == 0) s += "\n";
    if (i % 307 == 0) s += " \t\r\n";
  }
  return s;
}

// Whatever the number of threads and of steps in each outputs call, a run
// gives the bytes, notes and statistics of one step a call on one thread, in
// every format; and an error anywhere, in the middle of a chunk
// too, ends it after the same rows with the same message. 60000 rows of CSV
// are some 2 MB, cut into several chunks at places no step width chooses;
// the 180000 binary rows, 2.2 MB, make more chunks than two threads hold at
// once.
TEST_F(SimhostSignals, EveryJobCountAndCallGroupingGivesOneStepsBytesMessagesAndRowsBeforeAnError) {
  constexpr std::size_t kRows = 60000;
  const std::string csv = untidyCsv(kRows, 7);
  writeFile(dir_ / "in.csv", csv);
  // A bad cell in the middle of the input, a line far too long near its end,
  // and an input whose last step is short.
  std::string bad = csv;
  bad.insert(bad.find('\n', bad.size() / 2 + 12345) + 1, "1,2,x\n");
  writeFile(dir_ / "bad_cell.csv", bad);
  std::string longLine = csv;
  longLine.insert(longLine.find('\n', longLine.size() - 5000) + 1, std::string(70000, '7') + "\n");
  writeFile(dir_ / "long_line.csv", longLine);
  writeFile(dir_ / "short_step.csv", csv + "1,2,3\n");
  constexpr std::size_t kBinaryRows = 180000;
  Words words;
  for (std::size_t i = 0; i < 3 * kBinaryRows; ++i)
    words.push_back(static_cast<std::int32_t>(i * 2654435761u));
  writeFile(dir_ / "in.npy", npyFile(npyDict(kBinaryRows, 3), words));
  std::string raw;
  appendWords(raw, words);
  writeFile(dir_ / "in.i32", raw);

  // A spreadsheet's file: its own order and case, quotes, ';' with decimal
  // commas, a time column.
  std::string people = "Time;Theta;\"D\";q\n";
  for (std::size_t i = 0; i < 20000; ++i) {
    const std::string t = std::to_string(i) + ",5";
    people += t + ";" + (i % 2 ? "\"0," : "0,") + std::to_string(i % 1000) + (i % 2 ? "\"" : "") +
              ";-0," + std::to_string(i % 89) + ";1.5e-1\n";
  }
  writeFile(dir_ / "people.csv", people);
  std::string shortNpy = npyFile(npyDict(kBinaryRows, 3), words);
  shortNpy.resize(shortNpy.size() - 12 * 1000);
  writeFile(dir_ / "short.npy", shortNpy);

  const char* runs[] = {
      "--width 3 --in in.csv --out out.csv",
      "--width 5 --in in.csv --out out.npy --check",
      "--width 4 --in in.npy --out out.csv",
      "--width 6 --in in.npy --out out.npy",
      "--width 1 --in in.npy --out out.npy --check",
      "--width 3 --in in.i32 --out out.i32",
      "--width 1 --in in.csv --out out.csv --real --check",
      "--width 2 --in people.csv --out out.csv --real --check",
      "--width 3 --in bad_cell.csv",
      "--width 2 --in long_line.csv",
      "--width 7 --in short_step.csv",
      "--width 1 --in short.npy --format raw",
  };
  for (const char* args : runs) {
    SCOPED_TRACE(args);
    const std::string argList = args;
    const std::size_t out = argList.find("--out ");
    const std::string outFile = out == std::string::npos
                                    ? "out.csv"
                                    : argList.substr(out + 6, argList.find(' ', out + 6) - out - 6);
    std::string firstOut, firstErr, firstFile;
    int firstStatus = -1;
    // Each thread count, and several steps in each outputs call, with or
    // without threads, give the bytes of one step a call on one thread.
    const char* configurations[] = {"--jobs 1",
                                    "--jobs 2",
                                    "--jobs 3",
                                    "--jobs 5",
                                    "--jobs 1 --steps-per-call 7",
                                    "--jobs 3 --steps-per-call 1000"};
    for (const std::string jobs : configurations) {
      const Result r = simhost("run --fl 24 " + jobs + " " + args);
      const std::string file = fs::exists(dir_ / outFile) ? bytesOf(dir_ / outFile) : "";
      fs::remove(dir_ / outFile);
      if (jobs == configurations[0]) {
        firstStatus = r.status;
        firstOut = r.out;
        firstErr = r.err;
        firstFile = file;
        continue;
      }
      EXPECT_EQ(r.status, firstStatus) << "jobs " << jobs;
      EXPECT_TRUE(r.out == firstOut) << "jobs " << jobs << ": " << r.out.size() << " bytes, "
                                     << firstOut.size() << " with one job";
      EXPECT_EQ(r.err, firstErr) << "jobs " << jobs;
      EXPECT_TRUE(file == firstFile) << "jobs " << jobs;
    }
    if (std::string(args).find("bad_cell") != std::string::npos) {
      // The rows before the bad one reached standard output: whole steps of 3.
      EXPECT_EQ(firstStatus, 1);
      EXPECT_NE(firstErr.find("bad_cell.csv:"), std::string::npos) << firstErr;
      const auto rows = std::count(firstOut.begin(), firstOut.end(), '\n') - 1;
      EXPECT_GT(rows, 20000);
      EXPECT_EQ(rows % 3, 0);
    }
  }
}

// A big-endian array ('>i4') gives the words of the same array little-endian,
// in sequence and on threads (whose chunks take the order from the header).
TEST_F(SimhostSignals, ABigEndianArrayIsReadAsItsWords) {
  constexpr std::size_t kRows = 180000;  // 2.2 MB: several chunks
  Words words;
  for (std::size_t i = 0; i < 3 * kRows; ++i)
    words.push_back(static_cast<std::int32_t>(i * 2654435761u));
  writeFile(dir_ / "little.npy", npyFile(npyDict(kRows, 3), words));
  std::string big = npyFile(npyDict(kRows, 3, ">i4"), {});
  for (const std::int32_t w : words) {
    const auto u = static_cast<std::uint32_t>(w);
    for (int k = 3; k >= 0; --k) big += static_cast<char>((u >> (8 * k)) & 0xFF);
  }
  writeFile(dir_ / "big.npy", big);
  const Result little = simhost("run --fl 24 --jobs 1 --in little.npy --out little.i32");
  ASSERT_EQ(little.status, 0) << little.err;
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const Result r =
        simhost(std::string("run --fl 24 --jobs ") + jobs + " --in big.npy --out big.i32");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, little.err);
    EXPECT_TRUE(bytesOf(dir_ / "big.i32") == bytesOf(dir_ / "little.i32"));
  }
}

// A header far longer than NumPy's usual 128 bytes (an array with metadata of
// its own writes one) is read whole, from a file and (with a POSIX shell)
// from a pipe whose writer pauses inside the header.
TEST_F(SimhostSignals, ALongNpyHeaderIsReadFromAFileAndFromAPipe) {
  const Words rows{8388608, -4194304, 1398101, -5, 3, 1398101};
  for (const std::size_t padding : {300u, 5000u}) {
    SCOPED_TRACE(padding);
    const std::string npy = npyFile(npyDict(2, 3) + std::string(padding, ' '), rows);
    writeFile(dir_ / "in.npy", npy);
    const std::string expected = "alpha,beta\n9361900,561929\n-6,-1\n";
    const Result file = simhost("run --fl 24 --in in.npy");
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, expected);
#if !defined(_WIN32)
    const Result pipe = shell("({ head -c 280 in.npy; sleep 0.2; tail -c +281 in.npy; } | " +
                              shellWord(SIMHOST_EXE) + " run --fl 24 --format npy --out out.csv)");
    EXPECT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_EQ(readFile(dir_ / "out.csv"), expected);
#endif
  }
}

// The run's --json object without its "jobs" member, which names the threads.
std::string withoutJobs(const std::string& json) {
  const std::size_t at = json.find("\"jobs\": ");
  if (at == std::string::npos) return json;
  return json.substr(0, at) + json.substr(json.find(',', at) + 1);
}

// Errors that tie: at fl 1 every angle is a multiple of half a revolution,
// whose sine and cosine the block has exactly and long-double math only to
// some 10^-19, so that every error is 0 or a few 10^-19 LSB. The largest
// error is then the first row's (step 0), with any number of threads, and --check's
// lines and --json's figures are the same bytes. The 60000 rows are three
// chunks or more.
TEST_F(SimhostSignals, TiedErrorsNameTheSameRowForEveryJobCount) {
  constexpr int kRows = 60000;
  std::mt19937 rng(43250);
  std::uniform_int_distribution<std::int32_t> small(-1000, 1000);
  std::string zerosThenTiny = "d,q,theta\n", growing = "d,q,theta\n", random = "d,q,theta\n";
  for (int i = 0; i < kRows; ++i) {
    // Error 0 in the first half, then d sin(pi): about d 5e-20 LSB in beta.
    zerosThenTiny += i < kRows / 2 ? "0,0,0\n" : std::to_string(i) + ",0,1\n";
    growing += std::to_string(i + 1) + ",0,1\n";
    random += std::to_string(small(rng)) + "," + std::to_string(small(rng)) + "," +
              std::to_string(small(rng)) + "\n";
  }
  const struct Case {
    const char* name;
    std::string csv;
  } cases[] = {
      {"zeros, then tiny errors", zerosThenTiny},
      {"tiny errors growing row by row", growing},
      {"random words", random},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir_ / "in.csv", c.csv);
    // The JSON for every job count; the text table, made from the same
    // figures, for the first and the last.
    std::string firstJson, firstText;
    for (int jobs = 1; jobs <= 8; ++jobs) {
      const std::string run = "run --fl 1 --check --jobs " + std::to_string(jobs) + " --in in.csv";
      const Result json = simhost(run + " --json --out out.csv");
      ASSERT_EQ(json.status, 0) << json.err;
      if (jobs == 1) firstJson = withoutJobs(json.out);
      EXPECT_EQ(withoutJobs(json.out), firstJson) << "jobs " << jobs;
      if (jobs != 1 && jobs != 8) continue;
      const Result text = simhost(run + " --out out.csv");
      if (jobs == 1) firstText = text.err;
      EXPECT_EQ(text.err, firstText) << "jobs " << jobs;
    }
    for (const char* output : {"alpha", "beta"}) {
      EXPECT_NE(firstText.find("  " + std::string(output) + (output[0] == 'a' ? " " : "  ") +
                               "      0.000          0 "),
                std::string::npos)
          << firstText;
      const std::size_t at = firstJson.find("\"" + std::string(output) + "\": {");
      EXPECT_NE(firstJson.substr(at, 80).find("\"atRow\": 1,"), std::string::npos) << firstJson;
    }
  }
}

// A CSV whose last line has no line end: that row is run and counted, in
// sequence and on threads, and a .npy output's header counts it.
TEST_F(SimhostSignals, ALastLineWithoutALineEndIsARowOfTheNpyOutput) {
  constexpr int kRows = 60000;
  std::string csv = "d,q,theta\n";
  for (int i = 0; i < kRows; ++i) csv += "8388608,-4194304,1398101\n";
  csv.pop_back();
  writeFile(dir_ / "in.csv", csv);
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const Result r =
        simhost(std::string("run --fl 24 --jobs ") + jobs + " --in in.csv --out out.npy");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string npy = bytesOf(dir_ / "out.npy");
    EXPECT_NE(npy.find("'shape': (60000, 2)"), std::string::npos) << npy.substr(0, 128);
    EXPECT_EQ(npy.size(), 128u + 8u * kRows);
    EXPECT_TRUE(outputWords(npy, "npy").back() == 561929);
  }
}

// The threads a run takes, as --json reports them: --jobs N on a regular
// file; by default as many as the process may run on, up to 8, from 4 MiB of
// input on, and one below; and one for standard input, a pipe and a traced
// run whatever --jobs says. Each gives one job's bytes.
TEST_F(SimhostSignals, TheJobCountIsTheCoresForALargeFileAndOneForAStreamOrATrace) {
  constexpr std::size_t kFourMiB = std::size_t{4} << 20;
  std::mt19937 rng(4);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  std::string csv = "d,q,theta\n";
  while (csv.size() + 40000 < kFourMiB) {
    for (int i = 0; i < 1000; ++i)
      csv += std::to_string(any(rng)) + "," + std::to_string(any(rng)) + "," +
             std::to_string(any(rng)) + "\n";
  }
  // Exactly 4 MiB, and a byte less: a blank line of spaces ends the rows.
  const std::string blanks(kFourMiB - csv.size() - 1, ' ');
  writeFile(dir_ / "at.csv", csv + blanks + "\n");
  writeFile(dir_ / "below.csv", csv + blanks.substr(1) + "\n");
  ASSERT_EQ(fs::file_size(dir_ / "at.csv"), kFourMiB);
  const Result reference = simhost("run --fl 24 --width 1000 --jobs 1 --in at.csv --out ref.csv");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string want = bytesOf(dir_ / "ref.csv");

  const int cores = allowedCores();
  const std::string run = shellWord(SIMHOST_EXE) + " run --fl 24 --width 1000 --json --out out.csv";
  struct Case {
    const char* name;
    std::string commandLine;
    bool stdinFromFile;  // standard input is at.csv
    int pinnedTo;        // processors the run may use, from the first; 0 for all
    int jobs;
  };
  std::vector<Case> cases = {
      // With more than 8 processors, this one shows the cap.
      {"4 MiB", run + " --in at.csv", false, 0, std::min(cores, 8)},
      {"a byte less", run + " --in below.csv", false, 0, 1},
      {"a byte less, --jobs 3", run + " --in below.csv --jobs 3", false, 0, 3},
      {"traced, --jobs 4", run + " --in at.csv --trace --jobs 4", false, 0, 1},
      {"standard input, --jobs 4", run + " --in - --jobs 4", true, 0, 1},
  };
#if defined(__linux__)
  cases.push_back({"4 MiB, on 3 processors", run + " --in at.csv", false, 3, std::min(cores, 3)});
  cases.push_back({"--jobs 12, on 3 processors", run + " --in at.csv --jobs 12", false, 3, 12});
#endif
#if !defined(_WIN32)
  cases.push_back({"a pipe, --jobs 4", "(cat at.csv | " + run + " --jobs 4)", false, 0, 1});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r;
    {
#if defined(__linux__)
      const PinnedToFirst pinned(c.pinnedTo > 0 ? c.pinnedTo : CPU_SETSIZE);
#endif
      r = shell(c.commandLine, c.stdinFromFile ? bytesOf(dir_ / "at.csv") : "");
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(jobsOf(r.out), c.jobs) << r.out;
    EXPECT_TRUE(bytesOf(dir_ / "out.csv") == want);
    fs::remove(dir_ / "out.csv");
  }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// Runs a command line through sh; the peak resident memory of what it ran,
// in KiB, or -1 when it failed.
long peakResidentKiB(const std::string& commandLine) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// Eight threads take a few megabytes more than one, whatever the input's
// length, also where an output row is longer than an input row: int32 words
// into CSV text, and short CSV cells into long ones. Each thread holds two
// chunks of at most 512 KiB in and 512 KiB out.
TEST_F(SimhostSignals, EightThreadsTakeAFewMegabytesMoreThanOne) {
  constexpr std::size_t kRows = 2000000;
  constexpr long kMoreKiB = 8 * 2560;  // 2.5 MiB a thread
  std::mt19937 rng(8);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  Words block;  // 24 KB of words, repeated to 24 MB
  while (block.size() < 3 * 2000) block.push_back(any(rng));
  {
    std::ofstream npy(dir_ / "in.npy", std::ios::binary);
    npy << npyFile(npyDict(kRows, 3), {});
    std::string data;
    appendWords(data, block);
    for (std::size_t i = 0; i < kRows / 2000; ++i) npy << data;
    std::ofstream csv(dir_ / "short.csv", std::ios::binary);
    csv << "d,q,theta\n";
    for (std::size_t i = 0; i < kRows; ++i) csv << "1,1,0." << i % 1000 << "\n";
  }
  for (const char* args : {"--in in.npy --real", "--in short.csv --real"}) {
    SCOPED_TRACE(args);
    long peak[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const std::string jobs = k == 0 ? "1" : "8";
      peak[k] = peakResidentKiB("cd " + shellWord(dir_) + " && exec " + shellWord(SIMHOST_EXE) +
                                " run --fl 24 --jobs " + jobs + " " + args +
                                " --json --out out.csv >json.txt 2>err.txt");
      ASSERT_GT(peak[k], 0) << readFile(dir_ / "err.txt");
      EXPECT_EQ(jobsOf(readFile(dir_ / "json.txt")), std::stoi(jobs));
    }
    EXPECT_LT(peak[1] - peak[0], kMoreKiB)
        << peak[0] << " KiB on one thread, " << peak[1] << " KiB on eight";
  }
}
#endif

#if !defined(_WIN32)
// A binary input far larger than simhost's whole address space runs.
TEST_F(SimhostSignals, ALongBinaryInputRunsInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit cannot hold a sanitized build";
#endif
  constexpr std::size_t kRows = 2000000;  // 24 MB of input, 16 MB of output
  constexpr long kLimitKiB = 16384;
  const Words row{8388608, -4194304, 1398101};
  std::string data;
  for (int i = 0; i < 1000; ++i) appendWords(data, row);
  {
    std::ofstream f(dir_ / "in.npy", std::ios::binary);
    const std::string header = npyFile(npyDict(kRows, 3), {});
    f << header;
    for (std::size_t i = 0; i < kRows / 1000; ++i) f << data;
  }
  const Result r =
      shell("(ulimit -v " + std::to_string(kLimitKiB) + " && exec " + shellWord(SIMHOST_EXE) +
            " run --fl 24 --width 4 --in in.npy --out out.i32)");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::file_size(dir_ / "out.i32"), kRows * 8);
  std::ifstream out(dir_ / "out.i32", std::ios::binary);
  out.seekg(static_cast<std::streamoff>((kRows - 1) * 8));
  char last[8];
  out.read(last, 8);
  EXPECT_TRUE(wordsOf(std::string_view(last, 8)) == (Words{9361900, 561929}));
}
#endif

}  // namespace
