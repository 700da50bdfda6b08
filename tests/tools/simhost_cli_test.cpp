// simhost as a user runs it: the built executable on small CSV fixtures, its
// words checked against the independent 64-bit model, and every bad input
// ending with a message, a non-zero status and no output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/reference64.h"
#include "tests/support/word_format.h"
#include "tests/tools/json_parse.h"
#include "tests/tools/plot_script.h"
#include "tests/tools/simhost_runner.h"

namespace {

using namespace simhost_test;
namespace fs = std::filesystem;

struct Row {
  std::int32_t d, q, theta;
};

// The block's worked examples in Q24.
constexpr const char* kTwoRows = "d,q,theta\n8388608,-4194304,1398101\n-5,3,1398101\n";

std::string inputCsv(const std::vector<Row>& rows) {
  std::string s = "d,q,theta\n";
  for (const Row& r : rows)
    s += std::to_string(r.d) + "," + std::to_string(r.q) + "," + std::to_string(r.theta) + "\n";
  return s;
}

// Output rows as words; a real-valued output is read back as Q(fl).
std::vector<reference64::AlphaBeta> parseOutput(const std::string& text, int fl, bool real) {
  std::vector<reference64::AlphaBeta> words;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "alpha,beta");
  while (std::getline(in, line)) {
    const std::size_t comma = line.find(',');
    const std::string a = line.substr(0, comma), b = line.substr(comma + 1);
    if (real) {
      words.push_back({static_cast<std::int32_t>(std::ldexp(std::stod(a), fl)),
                       static_cast<std::int32_t>(std::ldexp(std::stod(b), fl))});
      EXPECT_EQ(std::ldexp(double(words.back().alpha), -fl), std::stod(a)) << a;
    } else {
      words.push_back({std::stoi(a), std::stoi(b)});
    }
  }
  return words;
}

void expectWords(const std::vector<reference64::AlphaBeta>& got, const std::vector<Row>& rows,
                 int fl) {
  ASSERT_EQ(got.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const reference64::AlphaBeta want =
        reference64::inversePark(rows[i].d, rows[i].q, rows[i].theta, fl);
    EXPECT_EQ(got[i].alpha, want.alpha) << "row " << i << " fl " << fl << ": alpha "
                                        << hexWord(got[i].alpha) << " want " << hexWord(want.alpha);
    EXPECT_EQ(got[i].beta, want.beta) << "row " << i << " fl " << fl << ": beta "
                                      << hexWord(got[i].beta) << " want " << hexWord(want.beta);
  }
}

TEST(SimhostReference64, ReproducesTheWorkedExamples) {
  EXPECT_EQ(reference64::sin(1398101, 24), 8388606);
  EXPECT_EQ(reference64::cos(1398101, 24), 14529496);
  EXPECT_EQ(reference64::sin(-1398101, 24), -8388607);
  EXPECT_EQ(reference64::sin(INT32_MAX, 29), -7);
  EXPECT_EQ(reference64::sin(INT32_MIN, 29), 6);
  EXPECT_EQ(reference64::cos(100, 9), 172);
  const reference64::AlphaBeta w = reference64::inversePark(INT32_MAX, INT32_MAX, 1 << 26, 29);
  EXPECT_EQ(w.alpha, 0);
  EXPECT_EQ(w.beta, -1257966802);
}

TEST_F(SimhostCli, RunComputesTheWorkedExamplesFromFileToFile) {
  writeFile(dir_ / "in.csv", "d,q,theta\n8388608,-4194304,1398101\n-5,3,1398101\n");
  const Result r = simhost("run --fl 24 --in in.csv --out out.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(dir_ / "out.csv"), "alpha,beta\n9361900,561929\n-6,-1\n");

  const Result wraps = simhost("run --fl 29", "d,q,theta\n2147483647,2147483647,67108864\n");
  ASSERT_EQ(wraps.status, 0) << wraps.err;
  EXPECT_EQ(wraps.out, "alpha,beta\n0,-1257966802\n");
}

// Random rows, edge words among them, at several fraction lengths; width 1
// and width 4 must give the same words, each the independent model's.
TEST_F(SimhostCli, RunMatchesTheIndependentModelOnRandomRowsAtWidthsOneAndFour) {
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  for (int fl : {1, 9, 13, 24, 29}) {
    std::vector<Row> rows{{INT32_MIN, INT32_MIN, INT32_MIN},
                          {INT32_MAX, -1, INT32_MAX},
                          {0, 0, 0},
                          {1 << fl, 0, 1 << (fl - 1)}};
    for (int i = 0; i < 12; ++i) rows.push_back({any(rng), any(rng), any(rng)});
    const std::string csv = inputCsv(rows);
    for (int width : {1, 4}) {
      const Result r =
          simhost("run --fl " + std::to_string(fl) + " --width " + std::to_string(width), csv);
      ASSERT_EQ(r.status, 0) << r.err;
      expectWords(parseOutput(r.out, fl, false), rows, fl);
    }
  }
}

TEST_F(SimhostCli, RunRealRoundsSaturatesAndPrintsValuesThatReadBack) {
  // 0.1 rounds to 1677722 in Q24, 300 saturates, theta 1/12 rev. is 1398101.33.
  const std::string csv =
      "d,q,theta\n0.5,-0.25,0.08333333333\n-0.1,0.1,0.5\n300,0,0.25\n0,-300,-0.125\n";
  const std::vector<Row> rows{{8388608, -4194304, 1398101},
                              {-1677722, 1677722, 8388608},
                              {INT32_MAX, 0, 4194304},
                              {0, INT32_MIN, -2097152}};
  for (int width : {1, 4}) {
    const Result r = simhost("run --real --fl 24 --width " + std::to_string(width), csv);
    ASSERT_EQ(r.status, 0) << r.err;
    expectWords(parseOutput(r.out, 24, true), rows, 24);
    EXPECT_NE(r.err.find("2 of 12 input values lay outside the range of Q24 and were saturated "
                         "(the first at <stdin>:4, column d)"),
              std::string::npos)
        << r.err;
  }
  const Result first = simhost("run --real --fl 24", "d,q,theta\n0.5,-0.25,0.08333333333\n");
  EXPECT_EQ(first.out, "alpha,beta\n0.5580127239227295,0.03349357843399048\n");
  EXPECT_EQ(first.err, "");
}

TEST_F(SimhostCli, BadInputEndsWithAMessageAndNoOutputFile) {
  struct Case {
    const char* name;
    const char* input;  // written to in.csv; null: no file
    const char* args;
    const char* message;
  } cases[] = {
      {"empty file", "", "--fl 24", "in.csv: empty input; expected the header 'd,q,theta'"},
      {"wrong header", "alpha,q,theta\n1,2,3\n", "--fl 24",
       "in.csv:1: expected a header naming the columns d, q and theta, found 'alpha,q,theta'"},
      {"not a number", "d,q,theta\n1,2,3\n1,two,3\n", "--fl 24",
       "in.csv:3: cell q is not a whole number: 'two'"},
      {"not a real", "d,q,theta\n0.5,0.1,zero\n", "--fl 24 --real",
       "in.csv:2: cell theta is not a number: 'zero' (real cells are decimal numbers such as "
       "-0.25 or 1.5e-3)"},
      {"digits with a separator", "d,q,theta\n1_000,0,0\n", "--fl 24 --real",
       "in.csv:2: cell d is not a number: '1_000'"},
      {"an exponent alone", "d,q,theta\n0,e5,0\n", "--fl 24 --real",
       "in.csv:2: cell q is not a number: 'e5'"},
      {"not finite", "d,q,theta\n0,0,-inf\n", "--fl 24 --real",
       "in.csv:2: cell theta is not a finite number: '-inf' (real cells must be finite and "
       "within a double's range)"},
      {"word too large", "d,q,theta\n0,0,4294967296\n", "--fl 24",
       "in.csv:2: cell theta '4294967296' lies outside the signed 32-bit range"},
      {"incomplete step", "d,q,theta\n1,2,3\n1,2,3\n1,2,3\n", "--fl 24 --width 2",
       "in.csv:4: 3 data rows do not make whole time steps of width 2"},
      {"missing file", nullptr, "--fl 24", "in.csv: cannot read"},
      {"fl 0", "d,q,theta\n", "--fl 0", "simhost: --fl: 0 is outside 1 to 29"},
      {"fl 30", "d,q,theta\n", "--fl 30", "simhost: --fl: 30 is outside 1 to 29"},
      {"no module", "d,q,theta\n1,2,3\n", "--fl 24 --module ./nothing.so",
       "cannot load the module ./nothing.so"},
      {"no gnuplot", "d,q,theta\n1,2,3\n", "--fl 24 --plot p.png --gnuplot ./no-gnuplot",
       "simhost: --gnuplot ./no-gnuplot: no such program, so the plot cannot be drawn\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.input != nullptr) writeFile(dir_ / "in.csv", c.input);
    const Result r = simhost(std::string("run --in in.csv --out out.csv ") + c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(filesExcept({"in.csv"}), std::vector<std::string>{});
    fs::remove(dir_ / "in.csv");
  }
}

// An error in the input after good rows: a stream, standard output into a
// file or into a pipe, gets every row computed before it (here the whole
// first chunk and more, or a single row), a regular file stays untouched.
TEST_F(SimhostCli, RowsBeforeAnInputErrorReachAStreamButNeverAFile) {
  for (const int good : {1, 100000}) {
    SCOPED_TRACE(good);
    std::string in = "d,q,theta\n", out = "alpha,beta\n";
    for (int i = 0; i < good; ++i) {
      in += "8388608,-4194304,1398101\n";
      out += "9361900,561929\n";
    }
    in += "1,2\n";
    const std::string message = "simhost: <stdin>:" + std::to_string(good + 2) +
                                ": expected 3 cells (d,q,theta), found 2 in '1,2'\n";
    const struct {
      const char* name;
      Result r;
    } streams[] = {{"standard output into a file", simhost("run --fl 24", in)},
                   {"standard output into a pipe", simhostIntoPipe("run --fl 24", in)}};
    for (const auto& stream : streams) {
      SCOPED_TRACE(stream.name);
      EXPECT_EQ(stream.r.status, 1);
      EXPECT_EQ(stream.r.err, message);
      EXPECT_TRUE(stream.r.out == out) << stream.r.out.size() << " bytes, want " << out.size();
    }
    const Result toFile = simhost("run --fl 24 --out out.csv", in);
    EXPECT_EQ(toFile.status, 1);
    EXPECT_EQ(toFile.err, message);
    EXPECT_EQ(filesExcept({}), std::vector<std::string>{});
  }
}

// An input with its header and no rows: an empty output, --check says there
// is nothing to check, and --plot that there is nothing to draw.
TEST_F(SimhostCli, AnInputWithoutRowsSaysSo) {
  const Result check = simhost("run --fl 24 --check", "d,q,theta\n");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "alpha,beta\n");
  EXPECT_EQ(check.err, "simhost: check against long-double math: the input has no rows\n");
  const Result plot =
      simhost("run --fl 24 --plot p.png --gnuplot " + shellWord(FAKE_GNUPLOT), "d,q,theta\n");
  EXPECT_EQ(plot.status, 1);
  EXPECT_EQ(plot.err, "simhost: p.png: the input has no rows, so there is no plot to draw\n");
  EXPECT_EQ(filesExcept({}), std::vector<std::string>{});
}

#if !defined(_WIN32)
// gnuplot from SIMHOST_GNUPLOT or the PATH, and one message without it, before
// anything is run or written.
TEST_F(SimhostCli, GnuplotIsFoundBeforeTheRun) {
  const std::string run = " run --fl 24 --out out.csv --plot p.png";
  const std::string exe = shellWord(SIMHOST_EXE);
  Result r = shell("SIMHOST_GNUPLOT=" + shellWord(FAKE_GNUPLOT) + " " + exe + run, kTwoRows);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readFile(dir_ / "p.png").find("$columns << EOD"), std::string::npos);
  fs::remove(dir_ / "p.png");
  r = shell("SIMHOST_GNUPLOT=./none " + exe + run, kTwoRows);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: SIMHOST_GNUPLOT=./none: no such program, so the plot cannot be "
            "drawn\n");
  r = shell("PATH=/nonexistent " + exe + run, kTwoRows);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: gnuplot is not installed (no gnuplot on the PATH), so the plot cannot be "
            "drawn: install it (Debian: apt-get install gnuplot-nox) or name the program with "
            "--gnuplot PATH or SIMHOST_GNUPLOT\n");
  const Result report = shell("PATH=/nonexistent " + exe + " report --plot p.png");
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.out, "");
  EXPECT_EQ(filesExcept({"out.csv"}), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir_ / "out.csv.tmp"));
}
#endif

TEST_F(SimhostCli, AFailedRunLeavesAnEarlierOutputFileAlone) {
  writeFile(dir_ / "out.csv", "earlier\n");
  const Result r = simhost("run --fl 24 --out out.csv", "d,q,theta\n1,2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(readFile(dir_ / "out.csv"), "earlier\n");
  EXPECT_EQ(filesExcept({"out.csv"}), std::vector<std::string>{});
}

TEST_F(SimhostCli, AModuleUnderAnotherNameIsRefusedByTheBlock) {
  fs::copy_file(fs::path(SIMHOST_EXE).parent_path() / SIMHOST_MODULE_FILE, dir_ / "renamed.so");
  const Result r = simhost("demo --module ./renamed.so");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME "
                       "brennoquax\", whereas name of the S-function KIV file is \"renamed\""),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(SimhostCli, AModuleThatRefusesTheTypesEndsTheRunWithItsMessage) {
  const Result r = simhost("run --fl 24 --out out.csv --module " + shellWord(REFUSING_MODULE),
                           "d,q,theta\n1,2,3\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: Error in block 'simhost/brennoquax', mdlSetInputPortDataType (port 0): Input "
            "must be signed 32-bit fixed-point (with zero bias and power-of-two slope).\n");
  EXPECT_EQ(filesExcept({}), std::vector<std::string>{});
}

TEST_F(SimhostCli, DemoPrintsThePhasorTableAndItsError) {
  for (const char* args : {"", "demo"}) {
    const Result r = simhost(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Step 0: theta = 0, so alpha = d and beta = q exactly; step 3: a
    // quarter of a turn further on, alpha = -q and beta = d.
    EXPECT_NE(r.out.find("   0      0.0   0.500000  -0.250000   0.5000000  -0.2500000\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("   3     90.0   0.500000  -0.250000   0.2500000   0.5000000\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  23    690.0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("largest error against double-precision math over all 192 elements"),
              std::string::npos);
  }
}

TEST_F(SimhostCli, OverrideSettingShowsTheBlocksWarning) {
  const Result r = simhost("demo --override double");
  ASSERT_EQ(r.status, 0) << r.err;
  // Raised once for every port that registers a type, shown once with its count.
  const std::string warning =
      "Warning: Blocks in the Velmora do not support mixed floating-point and "
      "fixed-point data types. Therefore, the Data Type Override setting of the "
      "Fixed-Point Settings interface has been ignored for block "
      "'simhost/brennoquax'. In order for this block to obey the Data Type "
      "Override setting,";
  const std::size_t first = r.err.find(warning);
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" subsystem. (4 times)\n"), std::string::npos) << r.err;
  const Result off = simhost("demo --override off");
  EXPECT_EQ(off.err, "");
}

TEST_F(SimhostCli, TraceShowsTheHostsCalls) {
  const Result r = simhost("run --trace --fl 24", "d,q,theta\n1,2,0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("mdlSetInputPortDataType"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("flag 104 mdlComputeOutputs"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "alpha,beta\n1,2\n");
}

// A PNG file of the given size that holds more than a blank canvas.
void expectPlot(const fs::path& p, std::uint32_t width, std::uint32_t height) {
  const std::string png = readFile(p);
  ASSERT_GE(png.size(), 24u) << p;
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto be32 = [&png](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  EXPECT_EQ(be32(16), width);
  EXPECT_EQ(be32(20), height);
  // A plot with its curves, labels and legends compresses to tens of kilobytes.
  EXPECT_GT(png.size(), 30000u) << p;
}

TEST_F(SimhostCli, ReportChecksTheBoundOnEveryFractionLengthAndDrawsItsPlot) {
#if defined(_WIN32)
  GTEST_SKIP() << "the plot is drawn by gnuplot, which the Windows build does not have";
#endif
  const Result r = simhost("report --samples 64 --plot plot.png --fl 29");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n  1 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n 29 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Every error lay within the guaranteed bound"), std::string::npos) << r.out;
  expectPlot(dir_ / "plot.png", 1500, 1000);
  EXPECT_EQ(filesExcept({"plot.png"}), std::vector<std::string>{});
}

// The four bounds, sine, cosine, alpha and beta, each drawn in both places:
// above as the two levels around the errors at the chosen fraction length,
// below as a line per fraction length at the bound the table prints, over the
// largest error of the same output (gnuplot's stand-in hands back the script).
TEST_F(SimhostCli, ReportPlotDrawsEachOfTheFourBounds) {
  const Result r =
      simhost("report --samples 64 --fl 29 --plot p.png --gnuplot " + shellWord(FAKE_GNUPLOT));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string script = readFile(dir_ / "p.png");
  // The table's bounds for |d|, |q| <= 1 by fraction length, in the order below.
  std::map<int, std::array<double, 4>> printed;
  std::istringstream table(r.out);
  for (std::string line; std::getline(table, line);) {
    std::istringstream cells(line);
    int fl = 0;
    double largest[4], bound[4];
    if (cells >> fl >> largest[0] >> largest[1] >> largest[2] >> largest[3] >> bound[0] >>
        bound[1] >> bound[2] >> bound[3])
      printed[fl] = {bound[0], bound[1], bound[2], bound[3]};
  }
  ASSERT_EQ(printed.size(), 29u) << r.out;
  constexpr double kPrinted = 0.0051;  // the table's two decimals

  const struct {
    const char* output;
    const char* panel;     // above, at Q29
    const char* envelope;  // its data block
    const char* bound;     // its legend entry above
  } bounds[] = {{"sine", "Sine and cosine", "trigenv", "sine bound"},
                {"cosine", "Sine and cosine", "trigenv", "cosine bound"},
                {"alpha", "alpha and beta", "abenv", "alpha bound, |d| = |q| = 1"},
                {"beta", "alpha and beta", "abenv", "beta bound"}};
  const std::vector<std::string> below = plotUnder(script, "Largest |error| per fraction length");
  const std::vector<std::vector<double>> byFl = dataBlock(script, "byfl");
  ASSERT_EQ(byFl.size(), 29u) << script;
  for (std::size_t b = 0; b < 4; ++b) {
    const std::string output = bounds[b].output;
    SCOPED_TRACE(output);
    const auto line = titled(below, output + " bound"), largest = titled(below, output);
    ASSERT_TRUE(line != below.end()) << "no line titled '" << output << " bound' below";
    ASSERT_TRUE(largest != below.end()) << "no line titled '" << output << "' below";
    EXPECT_NE(line->find(" with lines "), std::string::npos) << *line;
    const int column = columnsOf(*line).at(0) - 1, errorColumn = columnsOf(*largest).at(0) - 1;
    for (const std::vector<double>& row : byFl) {
      const int fl = int(row.at(0));
      EXPECT_NEAR(row.at(column), printed.at(fl)[b], kPrinted) << "fl " << fl;
      EXPECT_GE(row.at(column), row.at(errorColumn)) << "fl " << fl;
    }

    const std::vector<std::string> above = plotUnder(script, bounds[b].panel);
    const auto low = titled(above, bounds[b].bound);
    ASSERT_TRUE(low != above.end() && low + 1 != above.end())
        << "no levels titled '" << bounds[b].bound << "' above";
    ASSERT_TRUE(columnsOf(*low).empty() && columnsOf(*(low + 1)).empty()) << *low << *(low + 1);
    const double lowLevel = std::stod(*low), highLevel = std::stod(*(low + 1));
    EXPECT_NEAR(lowLevel, -printed.at(29)[b], kPrinted);
    EXPECT_GT(highLevel, 0.0);
    EXPECT_LE(highLevel, -lowLevel);
    // The worst errors per bin, both edges, lie within the levels.
    const auto worst = titled(above, output + ", worst per bin");
    ASSERT_TRUE(worst != above.end() && worst + 1 != above.end()) << "no worst errors above";
    const int smallest = columnsOf(*worst).at(0) - 1, greatest = columnsOf(*(worst + 1)).at(0) - 1;
    const std::vector<std::vector<double>> envelope = dataBlock(script, bounds[b].envelope);
    EXPECT_FALSE(envelope.empty());
    for (const std::vector<double>& row : envelope) {
      EXPECT_GE(row.at(smallest), lowLevel) << "at " << row.at(0) << " degrees";
      EXPECT_LE(row.at(greatest), highLevel) << "at " << row.at(0) << " degrees";
    }
  }
}

// The user's own run drawn by gnuplot, without a word from it: a long smooth
// run (summed up per pixel column) at widths 1 and 8, a short one with
// constant d and q at width 3, a single row (no speed to draw) and one whose
// every output wrapped (no error left to draw).
TEST_F(SimhostCli, RunDrawsItsInputsOutputsAndErrors) {
#if defined(_WIN32)
  GTEST_SKIP() << "the plot is drawn by gnuplot, which the Windows build does not have";
#endif
  std::string longRun = "d,q,theta\n";
  for (int i = 0; i < 3000; ++i)
    longRun += std::to_string(std::cos(i / 300.0)) + ",0.25," + std::to_string(i / 1000.0) + "\n";
  const struct {
    const char* name;
    std::string csv;
    const char* width;
    const char* err;
  } runs[] = {{"long", longRun, "1", ""},
              {"long, width 8", longRun, "8", ""},
              {"short", "d,q,theta\n0.5,-0.25,0\n0.5,-0.25,0.1\n0.5,-0.25,0.2\n", "3", ""},
              {"one row", "d,q,theta\n0.5,-0.25,0.1\n", "1", ""},
              {"wrapped", "d,q,theta\n127,127,0.125\n-127,-127,0.125\n", "1",
               "simhost: 2 of 4 outputs wrapped"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const Result r =
        simhost(std::string("run --real --fl 24 --out out.csv --plot run.png --width ") + run.width,
                run.csv);
    ASSERT_EQ(r.status, 0) << r.err;
    // Nothing but simhost's own notes: no gnuplot warning either.
    if (*run.err == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(run.err, 0), 0u) << r.err;
    }
    expectPlot(dir_ / "run.png", 1600, 1500);
    EXPECT_EQ(filesExcept({"run.png", "out.csv"}), std::vector<std::string>{});
    fs::remove(dir_ / "run.png");
  }
}

// A module whose loop is 4 LSB off on the first element of every step: the
// check of a run and the report both find it and fail.
TEST_F(SimhostCli, AModuleBeyondTheBoundFailsTheCheckAndTheReport) {
  const std::string module = " --module " + shellWord(SKEWED_MODULE);
  const Result check =
      simhost("run --fl 24 --check" + module, "d,q,theta\n8388608,-4194304,1398101\n");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "alpha,beta\n9361904,561929\n");
  EXPECT_NE(check.err.find("simhost: 1 of 2 outputs lie beyond the block's error bound (the "
                           "first: alpha of step 0, error 4."),
            std::string::npos)
      << check.err;
  const Result report = simhost("report --samples 64" + module);
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.err.find("errors exceeded the block's guaranteed bound; the first: fl 1, "
                            "cosine of d = 2, q = 0, theta = 0: error 4.0000 LSB"),
            std::string::npos)
      << report.err;
}

TEST_F(SimhostCli, APlotIntoAMissingFolderFailsAtOnceAndSaysSo) {
  for (const char* args : {"report --plot nodir/plot.png", "run --fl 24 --plot nodir/plot.png"}) {
    const Result r = simhost(args, "d,q,theta\n1,2,3\n");
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(
        r.err.find("nodir/plot.png: cannot write the plot: the folder 'nodir' does not exist"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << args;  // before any table or output
    EXPECT_EQ(filesExcept({}), std::vector<std::string>{});
  }
  // --fl chooses the plot's fraction length.
  const Result flAlone = simhost("report --fl 24");
  EXPECT_EQ(flAlone.status, 2);
  EXPECT_NE(flAlone.err.find("simhost: --fl requires --plot"), std::string::npos) << flAlone.err;
}

TEST_F(SimhostCli, RunCountsWrappedOutputsAndChecksItsOwnErrors) {
  // 127 + 127i at 1/8 turn: beta = 179.6 has no Q24 word and wraps.
  const std::string csv = "d,q,theta\n2130706432,2130706432,2097152\n8388608,-4194304,1398101\n";
  const Result plain = simhost("run --fl 24", csv);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err,
            "simhost: 1 of 4 outputs wrapped (the first: beta of step 0): their exact values "
            "lie outside the range of Q24, -2^7 to 2^7; |d| and |q| below 2^7/sqrt(2) = 90.5097 "
            "keep alpha and beta inside it\n");
  const Result checked = simhost("run --fl 24 --check", csv);
  ASSERT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, plain.out);
  EXPECT_NE(checked.err.find("simhost: check against long-double math over 2 time steps, in LSB "
                             "of Q24"),
            std::string::npos)
      << checked.err;
  EXPECT_NE(checked.err.find("every error lies within the block's bound"), std::string::npos);

  // Equal errors name the first of their steps, on every system: here every
  // error is zero up to the last bits of the reference's sine and cosine.
  const Result tie =
      simhost("run --real --fl 24 --check", "d,q,theta\n1,0,0\n0,-1,0.25\n-1,0,0.5\n0,1,0.75\n");
  EXPECT_NE(tie.err.find("  alpha       0.000          0"), std::string::npos) << tie.err;
  EXPECT_NE(tie.err.find("  beta        0.000          0"), std::string::npos) << tie.err;

  // An angle of 4.25 turns is a quarter turn, not a saturated word.
  const Result turns = simhost("run --real --fl 29", "d,q,theta\n0.5,0.25,4.25\n0.5,0.25,0.25\n");
  ASSERT_EQ(turns.status, 0) << turns.err;
  EXPECT_EQ(turns.out, "alpha,beta\n-0.25,0.5\n-0.25,0.5\n");
  EXPECT_EQ(turns.err, "");
}

// One line per width with both timings; a width or fraction length the block does not take is
// refused before anything is timed.
TEST_F(SimhostCli, BenchTimesEachWidthAndRefusesMisuse) {
  const Result r = simhost("bench --fl 20 --width 1 --width 9");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("fl 20"), std::string::npos) << r.out;
  for (const char* field : {"ns/element", "elements/s", "double ns", "speed-up"}) {
    EXPECT_NE(r.out.find(field), std::string::npos) << field << "\n" << r.out;
  }
  std::istringstream lines(r.out);
  std::vector<int> widths;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    int width = 0;
    double ns = 0, perSecond = 0;
    if (cells >> width >> ns >> perSecond) {
      widths.push_back(width);
      EXPECT_GT(ns, 0.0) << line;
      EXPECT_NEAR(perSecond * ns, 1e9, 1e7) << line;
    }
  }
  EXPECT_EQ(widths, (std::vector<int>{1, 9})) << r.out;
  for (const char* args : {"bench --width 0", "bench --fl 30", "bench --width many"}) {
    const Result bad = simhost(args);
    EXPECT_EQ(bad.status, 2) << args;
    EXPECT_EQ(bad.err.rfind("simhost: ", 0), 0u) << args << ": " << bad.err;
    EXPECT_EQ(bad.out, "") << args;
  }
}

// The output keeps what the input's header chose: its separator, its time
// column (name and cells as written), the decimal comma that comes with ';';
// a plain header keeps the plain output.
TEST_F(SimhostCli, TheOutputKeepsTheInputsSeparatorTimeColumnAndDecimalComma) {
  struct Case {
    const char* args;
    const char* input;
    const char* output;
  } cases[] = {
      {"--fl 24", "d,q,theta\n8388608,-4194304,1398101\n", "alpha,beta\n9361900,561929\n"},
      {"--fl 24", "t\ttheta\td\tq\n5\t1398101\t8388608\t-4194304\n",
       "t\talpha\tbeta\n5\t9361900\t561929\n"},
      {"--fl 24 --real",
       "\xEF\xBB\xBF\"Time\";\"Theta\";\"D\";\"Q\"\r\n0,000;0,0833333333;0,5;-0,25\r\n"
       "\"0,001\";\"0,125\";1;0\r\n",
       "\"Time\";alpha;beta\n0,000;0,5580127239227295;0,03349357843399048\n"
       "\"0,001\";0,7071067690849304;0,7071067690849304\n"},
      {"--fl 24 --real --width 2",
       ",time,d,q,theta\n0,0.5,0.5,-0.25,0.0833333333\n1,0.5,1,0,0.125\n",
       "time,alpha,beta\n0.5,0.5580127239227295,0.03349357843399048\n"
       "0.5,0.7071067690849304,0.7071067690849304\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    writeFile(dir_ / "in.csv", c.input);
    const Result r = simhost(std::string("run --in in.csv --out out.csv ") + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir_ / "out.csv"), c.output);
  }
  // The binary formats hold alpha and beta alone.
  writeFile(dir_ / "in.csv", "time,d,q,theta\n7,8388608,-4194304,1398101\n");
  ASSERT_EQ(simhost("run --fl 24 --in in.csv --out out.i32").status, 0);
  EXPECT_EQ(readFile(dir_ / "out.i32").size(), 8u);
}

// A value simhost cannot take, for any option of any command, is a usage
// error: status 2, the option named, a pointer to the command's help, and
// nothing read, run or written.
TEST_F(SimhostCli, EveryBadOptionValueExitsTwo) {
  writeFile(dir_ / "in.csv", "d,q,theta\n1,2,3\n");
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"run --fl 0", "simhost: --fl: 0 is outside 1 to 29"},
      {"run --fl 24.5", "simhost: --fl: '24.5' is not a whole number"},
      {"run --fl 24 --width 0", "simhost: --width: 0 is outside 1 to 16777216"},
      {"run --fl 24 --width 16777217", "simhost: --width: 16777217 is outside"},
      {"run --fl 24 --jobs 0", "simhost: --jobs: 0 is outside 1 to 256"},
      {"run --fl 24 --jobs x", "simhost: --jobs: 'x' is not a whole number"},
      {"run --fl 24 --steps-per-call 0", "simhost: --steps-per-call: 0 is outside"},
      {"run --fl 24 --width 4096 --steps-per-call 4097",
       "simhost: --steps-per-call: 4097 steps of width 4096 make a call wider than the ports'"},
      {"run --fl 24 --format csv2", "simhost: --format: 'csv2' is not csv, npy or raw"},
      {"run --fl 24 --override sometimes",
       "simhost: --override: 'sometimes' is not off, double or single"},
      {"run --fl 24 --plot p.png --gnuplot " FAKE_GNUPLOT " --element 1",
       "simhost: --element 1: the ports have 1 element, 0 to 0\n"},
      {"run --fl 24 --width 3 --plot p.png --gnuplot " FAKE_GNUPLOT " --element 3",
       "simhost: --element 3: the ports have 3"},
      {"run --fl 24 --plot p.png --element -1", "simhost: --element: -1 is outside"},
      {"run --fl 24 --real --in in.npy --out out.npy", "simhost: --real: real values are for CSV"},
      {"run --fl 24 --json", "simhost: --json: the JSON object goes to standard output"},
      {"run --fl 24 --element 0", "simhost: --element requires --plot"},
      {"report --samples 0", "simhost: --samples: 0 is outside"},
      {"report --seed -1", "simhost: --seed: '-1' is not a whole number"},
      {"report --plot p.png --fl 30", "simhost: --fl: 30 is outside 1 to 29"},
      {"bench --width 0", "simhost: --width: 0 is outside"},
      {"bench --fl 30", "simhost: --fl: 30 is outside 1 to 29"},
      {"demo --override x", "simhost: --override: 'x' is not off, double or single"},
      {"--override x", "simhost: --override: 'x' is not off, double or single"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string args = c.args;
    const bool withInput = args.rfind("run ", 0) == 0 && args.find("--in ") == std::string::npos;
    const Result r = simhost(args + (withInput ? " --in in.csv" : ""));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" --help' for the options\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(filesExcept({"in.csv"}), std::vector<std::string>{});
  }
}

TEST_F(SimhostCli, EveryCommandHasHelp) {
  for (const char* command : {"", "demo ", "run ", "report ", "bench "}) {
    const Result r = simhost(std::string(command) + "--help");
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("--module"), std::string::npos) << command << r.out;
  }
  EXPECT_NE(simhost("run --help").out.find("--fl"), std::string::npos);
  EXPECT_NE(simhost("report --help").out.find("--plot"), std::string::npos);
  const Result bad = simhost("run --fl 24 --override sometimes");
  EXPECT_NE(bad.status, 0);
}

}  // namespace

namespace {

// The text table's figure in the row that starts with `label`, `column`
// numbers after it.
double tableFigure(const std::string& text, const std::string& label, int column) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::string first;
    if (!(cells >> first) || first != label) continue;
    double value = 0;
    for (int i = 0; i <= column; ++i) cells >> value;
    return value;
  }
  ADD_FAILURE() << "no row " << label << " in\n" << text;
  return 0;
}

}  // namespace

// --json gives one object that parses back, with the figures of the text
// tables, the module that ran, and the same exit status.
TEST_F(SimhostCli, JsonResultsParseBackWithTheTablesFigures) {
  std::string csv = "d,q,theta\n";
  for (int i = 0; i < 200; ++i)
    csv += std::to_string(i * 40503 - 4000000) + "," + std::to_string(8388608 - i * 977) + "," +
           std::to_string(i * 2654435) + "\n";
  csv += "2147483647,2147483647,2097152\n2147483647,-2147483648,2097152\n";  // beta, alpha wrap
  writeFile(dir_ / "in.csv", csv);
  const Result text = simhost("run --fl 24 --width 2 --check --in in.csv --out text.csv");
  ASSERT_EQ(text.status, 0) << text.err;
  const Result r = simhost("run --fl 24 --width 2 --check --json --in in.csv --out out.npy");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Json run = parseJson(r.out);
  EXPECT_EQ(run["command"].text, "run");
  EXPECT_NE(run["module"]["path"].text.find(SIMHOST_MODULE_FILE), std::string::npos);
  EXPECT_EQ(run["module"]["version"].text, SIMHOST_VERSION);
  EXPECT_EQ(run["output"]["format"].text, "npy");
  // Paths absolute, the options that shape the figures named.
  for (const char* file : {"input", "output"})
    EXPECT_TRUE(fs::path(run[file]["path"].text).is_absolute()) << run[file]["path"].text;
  EXPECT_EQ(fs::path(run["output"]["path"].text).filename(), "out.npy");
  EXPECT_TRUE(run["plot"].isNull());
  EXPECT_FALSE(run["real"].truth);
  EXPECT_TRUE(run["rate"].isNull());
  EXPECT_EQ(run["steps"]["count"].number, 101);
  EXPECT_EQ(run["steps"]["first"].number, 0);
  EXPECT_EQ(run["steps"]["end"].number, 101);
  EXPECT_EQ(run["rows"].number, 202);
  EXPECT_EQ(run["wrapped"]["count"].number, 2);
  EXPECT_EQ(run["wrapped"]["first"]["row"].number, 201);
  EXPECT_EQ(run["wrapped"]["first"]["step"].number, 100);
  EXPECT_EQ(run["wrapped"]["first"]["element"].number, 0);
  EXPECT_EQ(run["wrapped"]["first"]["output"].text, "beta");
  // The table names the step and the element of each largest error.
  for (const char* output : {"alpha", "beta"}) {
    const Json& o = run["check"][output];
    EXPECT_NEAR(o["largest"].number, tableFigure(text.err, output, 0), 0.0005) << output;
    EXPECT_EQ(o["atStep"].number, tableFigure(text.err, output, 1)) << output;
    EXPECT_EQ(o["atElement"].number, tableFigure(text.err, output, 2)) << output;
    EXPECT_EQ(o["atRow"].number, 2 * o["atStep"].number + o["atElement"].number + 1) << output;
    EXPECT_NEAR(o["mean"].number, tableFigure(text.err, output, 3), 0.0005) << output;
  }
  EXPECT_TRUE(run["check"]["withinBound"].truth);
  EXPECT_TRUE(run["check"]["firstBeyondBound"].isNull());
  // Standard output is the JSON's: the run's own output must go to a file.
  const Result clash = simhost("run --fl 24 --json --in in.csv");
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("simhost: --json:"), std::string::npos) << clash.err;

  const Result reportText = simhost("report --samples 64");
  const Result reportJson = simhost("report --samples 64 --json");
  ASSERT_EQ(reportJson.status, 0) << reportJson.err;
  const Json report = parseJson(reportJson.out);
  ASSERT_EQ(report["fractionLengths"].items.size(), 29u);
  const Json& fl24 = report["fractionLengths"][23];
  EXPECT_EQ(fl24["fl"].number, 24);
  EXPECT_NEAR(fl24["largest"]["beta"].number, tableFigure(reportText.out, "24", 3), 0.0005);
  EXPECT_NEAR(fl24["bound"]["alpha"].number, tableFigure(reportText.out, "24", 6), 0.005);
  EXPECT_TRUE(report["withinBound"].truth);
  EXPECT_LE(report["closest"]["ofBound"].number, 1.0);
  EXPECT_NE(report["module"]["path"].text.find(SIMHOST_MODULE_FILE), std::string::npos);
  EXPECT_EQ(report["module"]["version"].text, SIMHOST_VERSION);

  // A module beyond its bound: the same status, and the breach in the object.
  const std::string skewed = " --module " + shellWord(SKEWED_MODULE);
  const Result beyond = simhost("report --samples 64 --json" + skewed);
  EXPECT_EQ(beyond.status, 1);
  const Json breach = parseJson(beyond.out);
  EXPECT_FALSE(breach["withinBound"].truth);
  EXPECT_EQ(breach["firstBeyondBound"]["output"].text, "cosine");
  EXPECT_EQ(breach["firstBeyondBound"]["error"].number, 4.0);
  const Result checkBeyond = simhost("run --fl 24 --check --json --in in.csv --out o.csv" + skewed);
  EXPECT_EQ(checkBeyond.status, 1);
  EXPECT_GT(parseJson(checkBeyond.out)["check"]["beyondBound"].number, 0);
  // A window and a rate: the check's rows and places in it, their times.
  const Result window = simhost(
      "run --fl 24 --check --json --in in.csv --out o.csv --rate 2000 --steps 10:20" + skewed);
  EXPECT_EQ(window.status, 1);
  const Json inWindow = parseJson(window.out);
  EXPECT_EQ(inWindow["rate"].number, 2000);
  EXPECT_EQ(inWindow["steps"]["first"].number, 10);
  EXPECT_EQ(inWindow["steps"]["end"].number, 20);
  EXPECT_EQ(inWindow["check"]["rows"].number, 10);
  EXPECT_EQ(inWindow["check"]["firstBeyondBound"]["step"].number, 10);
  EXPECT_EQ(inWindow["check"]["firstBeyondBound"]["time"].number, 0.005);

  const Result bench = simhost("bench --width 8 --width 3 --json");
  ASSERT_EQ(bench.status, 0) << bench.err;
  const Json timing = parseJson(bench.out);
  ASSERT_EQ(timing["widths"].items.size(), 2u);
  EXPECT_EQ(timing["widths"][1]["width"].number, 3);
  EXPECT_EQ(timing["module"]["version"].text, SIMHOST_VERSION);
  EXPECT_GT(timing["widths"][0]["nsPerElement"].number, 0);
  EXPECT_NEAR(
      timing["widths"][0]["nsPerElement"].number * timing["widths"][0]["elementsPerSecond"].number,
      1e9, 1e3);

#if !defined(_WIN32)
  // A file name that is not UTF-8 (bytes, as POSIX keeps names): the object stays valid JSON,
  // each such byte the replacement character.
  writeFile(dir_ / "in\xFF\xC3.csv", csv);
  const Result bytes = simhost("run --fl 24 --width 2 --json --in 'in\xFF\xC3.csv' --out o.i32");
  ASSERT_EQ(bytes.status, 0) << bytes.err;
  const std::string shown = parseJson(bytes.out)["input"]["path"].text;
  EXPECT_EQ(shown.substr(shown.rfind('/')), "/in\uFFFD\uFFFD.csv") << bytes.out;
  // A backslash and a quote in a name are escaped (on Windows every path has backslashes).
  writeFile(dir_ / "in\\\"1.csv", csv);
  const Result marks = simhost("run --fl 24 --width 2 --json --in 'in\\\"1.csv' --out 'o\\.i32'");
  ASSERT_EQ(marks.status, 0) << marks.err;
  EXPECT_NE(marks.out.find(R"(/in\\\"1.csv")"), std::string::npos) << marks.out;
  EXPECT_NE(marks.out.find(R"(/o\\.i32")"), std::string::npos) << marks.out;
  const std::string named = parseJson(marks.out)["input"]["path"].text;
  EXPECT_EQ(named.substr(named.rfind('/')), "/in\\\"1.csv");
#endif
}
