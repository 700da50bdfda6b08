// simhost run --plot as a user draws a run: the script simhost hands to
// gnuplot (whose stand-in writes it back as the "plot"), checked against the
// signals computed here from the input and output words.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "tests/tools/plot_script.h"
#include "tests/tools/simhost_runner.h"

namespace {

using namespace simhost_test;
namespace fs = std::filesystem;

constexpr int kFl = 24;
constexpr std::int64_t kTurn = std::int64_t{1} << kFl;
// Series of each element drawn, in the plot's order, and the pixel columns
// of a panel.
constexpr std::size_t kSeries = 8, kPixelColumns = 672;
constexpr const char* kNames[kSeries] = {"d",     "q",    "theta, unwrapped", "speed of theta",
                                         "alpha", "beta", "alpha error",      "beta error"};

struct Row {
  std::int32_t d, q, theta;
};

// Rows of little-endian int32 words.
std::string rawWords(const std::vector<Row>& rows) {
  std::string bytes;
  for (const Row& r : rows)
    for (std::int32_t w : {r.d, r.q, r.theta})
      for (int b = 0; b < 4; ++b) bytes += char((std::uint32_t(w) >> (8 * b)) & 0xff);
  return bytes;
}

std::vector<std::array<std::int32_t, 2>> readOutput(const std::string& bytes) {
  std::vector<std::array<std::int32_t, 2>> out(bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out[i / 8][i % 8 / 4] =
        std::int32_t(std::uint32_t(out[i / 8][i % 8 / 4]) |
                     std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * (i % 4)));
  return out;
}

// A periodic d and q per element and theta a ramp whose speed steps up half
// way, wrapping through the whole word range.
std::vector<Row> motorRows(std::size_t steps, std::size_t width) {
  std::vector<Row> rows;
  std::vector<std::uint32_t> theta(width);
  for (std::size_t i = 0; i < steps; ++i) {
    for (std::size_t k = 0; k < width; ++k) {
      theta[k] += i < steps / 2 ? 123457u : 234567u + 1000u * std::uint32_t(k);
      rows.push_back(
          {std::int32_t(
               std::lround(0.3 * double(k + 1) * std::cos(double(i) / 97.0) * double(kTurn))),
           std::int32_t(std::lround(0.25 * std::sin(double(i) / 61.0 + double(k)) * double(kTurn))),
           std::int32_t(theta[k])});
    }
  }
  return rows;
}

// What the plot shows of a run, from its window's first step on.
struct Window {
  std::size_t width = 1;
  std::vector<std::size_t> elements{0};
  std::uint64_t first = 0, end = 0;  // steps
  double rate = 0;                   // 0: none
};

// The series of the window's steps for one element, computed here: theta
// unwrapped from the window's first step on, its speed from the step before
// (none at step 0), the errors against long-double math.
std::vector<std::array<double, kSeries>> expectedSeries(
    const std::vector<Row>& rows, const std::vector<std::array<std::int32_t, 2>>& out,
    const Window& w, std::size_t element) {
  std::vector<std::array<double, kSeries>> series;
  const auto reduced = [](std::int32_t theta) { return (theta % kTurn + kTurn) % kTurn; };
  const auto change = [](std::int64_t before, std::int64_t now) {
    std::int64_t c = now - before;
    if (c >= kTurn / 2) c -= kTurn;
    if (c < -kTurn / 2) c += kTurn;
    return c;
  };
  std::int64_t unwrapped = 0;
  for (std::uint64_t s = w.first; s < w.end; ++s) {
    const Row& r = rows[s * w.width + element];
    const std::int64_t now = reduced(r.theta);
    double speed = NAN;
    if (s > 0) speed = double(change(reduced(rows[(s - 1) * w.width + element].theta), now));
    unwrapped = s == w.first
                    ? now
                    : unwrapped + change(reduced(rows[(s - 1) * w.width + element].theta), now);
    const long double angle = 2 * std::numbers::pi_v<long double> * now / kTurn;
    const std::array<std::int32_t, 2>& o = out[s * w.width + element];
    series.push_back(
        {std::ldexp(r.d, -kFl), std::ldexp(r.q, -kFl), std::ldexp(double(unwrapped), -kFl),
         std::ldexp(speed, -kFl) * (w.rate > 0 ? w.rate : 1.0), std::ldexp(o[0], -kFl),
         std::ldexp(o[1], -kFl), double(o[0] - (r.d * std::cos(angle) - r.q * std::sin(angle))),
         double(o[1] - (r.q * std::cos(angle) + r.d * std::sin(angle)))});
  }
  return series;
}

// Every column of the plot's data: the columns follow each other over the
// window's steps, no more of them than the panel has pixel columns, each at
// the middle of its steps, and each holds the smallest and largest value of
// every series of every element drawn over exactly its steps; the bounds lie
// above every error of the column.
void expectColumns(const std::string& script, const std::vector<Row>& rows,
                   const std::vector<std::array<std::int32_t, 2>>& out, const Window& w) {
  const std::vector<std::vector<double>> columns = dataBlock(script, "columns");
  ASSERT_FALSE(columns.empty());
  ASSERT_LE(columns.size(), kPixelColumns);
  const std::size_t n = w.elements.size();
  std::vector<std::vector<std::array<double, kSeries>>> want;
  for (std::size_t e : w.elements) want.push_back(expectedSeries(rows, out, w, e));
  std::uint64_t next = w.first;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::vector<double>& line = columns[c];
    ASSERT_EQ(line.size(), 3 + 2 * (kSeries * n + 2)) << "column " << c;
    const auto first = std::uint64_t(line[1]), last = std::uint64_t(line[2]);
    ASSERT_EQ(first, next) << "column " << c;
    ASSERT_GE(last, first) << "column " << c;
    next = last + 1;
    const double x = 0.5 * double(first + last);
    EXPECT_NEAR(line[0], w.rate > 0 ? x / w.rate : x, 1e-9 * std::fmax(1.0, x)) << "column " << c;
    std::array<double, 2> largestError{0, 0};
    for (std::size_t e = 0; e < n; ++e) {
      for (std::size_t s = 0; s < kSeries; ++s) {
        double lo = INFINITY, hi = -INFINITY;
        for (std::uint64_t i = first; i <= last; ++i) {
          const double v = want[e][i - w.first][s];
          if (std::isnan(v)) continue;
          lo = std::fmin(lo, v);
          hi = std::fmax(hi, v);
        }
        // Nine significant digits, as the script writes them; the errors also
        // from double-precision math.
        const double tolerance =
            1e-8 * std::fmax(std::fabs(lo), std::fabs(hi)) + 1e-15 + (s >= 6 ? 1e-6 : 0.0);
        const std::size_t at = 3 + 2 * (kSeries * e + s);
        if (!std::isfinite(lo)) {
          EXPECT_TRUE(std::isnan(line[at]) && std::isnan(line[at + 1]))
              << "column " << c << ", element " << w.elements[e] << ", " << kNames[s];
          continue;
        }
        EXPECT_NEAR(line[at], lo, tolerance)
            << "column " << c << " (steps " << first << " to " << last << "), element "
            << w.elements[e] << ", " << kNames[s];
        EXPECT_NEAR(line[at + 1], hi, tolerance)
            << "column " << c << " (steps " << first << " to " << last << "), element "
            << w.elements[e] << ", " << kNames[s];
        if (s >= 6) largestError[s - 6] = std::fmax(largestError[s - 6], std::fmax(-lo, hi));
      }
    }
    for (std::size_t b = 0; b < 2; ++b)
      EXPECT_GT(line[3 + 2 * (kSeries * n + b) + 1], largestError[b]) << "column " << c;
    if (::testing::Test::HasFailure()) return;  // the first column that differs says enough
  }
  EXPECT_EQ(next, w.end);
}

// The script from its data on: the temporary file it is drawn into differs
// from run to run.
std::string fromData(const std::string& script) {
  const std::size_t at = script.find("$columns << EOD");
  return at == std::string::npos ? script : script.substr(at);
}

class SimhostPlot : public SimhostCli {
 protected:
  // Runs simhost on `rows` written to in.i32, with gnuplot's stand-in, and
  // reads the plot's script and the outputs.
  Result plot(const std::vector<Row>& rows, const std::string& args) {
    writeFile(dir_ / "in.i32", rawWords(rows));
    const Result r = simhost("run --fl 24 --in in.i32 --out out.i32 --plot p.png --gnuplot " +
                             shellWord(FAKE_GNUPLOT) + " " + args);
    script_ = readFile(dir_ / "p.png");
    out_ = readOutput(readFile(dir_ / "out.i32"));
    fs::remove(dir_ / "p.png");
    return r;
  }
  std::string script_;
  std::vector<std::array<std::int32_t, 2>> out_;
};

// A run of more steps than a panel has pixel columns, at width 3: each
// column is the envelope of exactly its steps, of every signal of every
// element drawn, and each panel fills its own signal's envelope for every
// element, with the bound in the error panels. All elements, then one.
TEST_F(SimhostPlot, EachPixelColumnHoldsTheEnvelopeOfItsSteps) {
  constexpr std::size_t kSteps = 6000, kWidth = 3;
  const std::vector<Row> rows = motorRows(kSteps, kWidth);
  for (const std::vector<std::size_t>& elements :
       {std::vector<std::size_t>{0, 1, 2}, std::vector<std::size_t>{1}}) {
    SCOPED_TRACE(std::to_string(elements.size()) + " element(s) drawn");
    const Result r =
        plot(rows, "--width 3" + std::string(elements.size() == 1 ? " --element 1" : ""));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expectColumns(script_, rows, out_, {kWidth, elements, 0, kSteps, 0});
    EXPECT_GE(dataBlock(script_, "columns").size(), kPixelColumns / 2);
    EXPECT_NE(script_.find("each pixel column spans the smallest to the largest value of about"),
              std::string::npos);
    for (std::size_t s = 0; s < kSeries; ++s) {
      SCOPED_TRACE(kNames[s]);
      std::vector<int> filled, edges, bounds;
      for (const std::string& element : plotUnder(script_, kNames[s])) {
        const std::vector<int> columns = columnsOf(element);
        if (element.find("filledcurves") != std::string::npos) {
          filled.insert(filled.end(), columns.begin(), columns.end());
        } else if (columns.at(0) > int(4 + 2 * kSeries * elements.size())) {
          bounds.insert(bounds.end(), columns.begin(), columns.end());
        } else {
          edges.insert(edges.end(), columns.begin(), columns.end());
        }
      }
      std::vector<int> want;
      for (std::size_t e = 0; e < elements.size(); ++e) {
        want.push_back(int(4 + 2 * (kSeries * e + s)));
        want.push_back(int(5 + 2 * (kSeries * e + s)));
      }
      EXPECT_EQ(filled, want);
      EXPECT_EQ(edges, want);
      // The largest bound of the elements, above and below.
      const int bound = int(4 + 2 * kSeries * elements.size()) + 1 + (s == 7 ? 2 : 0);
      const std::vector<int> wantBounds =
          s >= 6 ? std::vector<int>{bound, bound} : std::vector<int>{};
      EXPECT_EQ(bounds, wantBounds);
    }
  }
}

// A run of fewer steps than pixel columns draws each step of each element
// as it is: step i of element k is data row i*W+k.
TEST_F(SimhostPlot, AShortRunDrawsEveryStepOfEachElement) {
  const std::vector<Row> rows = motorRows(5, 3);
  const Result r = plot(rows, "--width 3");
  ASSERT_EQ(r.status, 0) << r.err;
  expectColumns(script_, rows, out_, {3, {0, 1, 2}, 0, 5, 0});
  EXPECT_EQ(dataBlock(script_, "columns").size(), 5u);
  EXPECT_EQ(script_.find("filledcurves"), std::string::npos);
  for (const char* shown : {"simhost run: in.i32, 5 time steps of width 3 in Q24", "all 3 elements",
                            "title 'element 0'", "title 'element 2'", "set xrange [0:4]"})
    EXPECT_NE(script_.find(shown), std::string::npos) << shown << "\n" << script_;
}

// A window of a long run, in steps or in seconds: its columns start at the
// window's first step, theta unwraps from there and its speed there comes
// from the step before; the axis spans the window's steps, or their times.
// Cut into chunks on two threads, the same plot as in sequence.
TEST_F(SimhostPlot, AWindowStartsAtItsFirstStepOnEveryNumberOfThreads) {
  constexpr std::size_t kSteps = 120000;
  const std::vector<Row> rows = motorRows(kSteps, 1);
  const struct {
    const char* args;
    Window window;
    const char* xrange;  // its start
  } cases[] = {
      {"", {1, {0}, 0, kSteps, 0}, "set xrange [0:120000]"},
      {"--steps 40000:100000", {1, {0}, 40000, 100000, 0}, "set xrange [40000:100000]"},
      {"--steps 100000:", {1, {0}, 100000, kSteps, 0}, "set xrange [100000:120000]"},
      {"--rate 20000 --steps 2s:5s", {1, {0}, 40000, 100000, 20000}, "set xrange [2:5]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = plot(rows, std::string("--jobs 1 ") + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    expectColumns(script_, rows, out_, c.window);
    EXPECT_NE(script_.find(c.xrange), std::string::npos) << script_.substr(0, 200);
    if (c.window.first > 0) {
      EXPECT_NE(script_.find("steps " + std::to_string(c.window.first) + " to " +
                             std::to_string(c.window.end - 1)),
                std::string::npos);
    }
    EXPECT_NE(script_.find(c.window.rate > 0 ? "set xlabel 'time (s)'" : "set xlabel 'time step'"),
              std::string::npos);
    const std::string inSequence = fromData(script_);
    r = plot(rows, std::string("--jobs 2 ") + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fromData(script_), inSequence);
  }
}

TEST_F(SimhostPlot, AWindowOutsideTheRunOrWrittenWronglyIsRefused) {
  const std::vector<Row> rows = motorRows(10, 1);
  Result r = plot(rows, "--steps 10:");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: p.png: --steps 10:: the input has only 10 time steps, so the window holds "
            "none to draw\n");
  const struct {
    const char* args;
    const char* err;
  } usage[] = {
      {"--steps 5:3",
       "simhost: --steps 5:3: the window ends at or before its first step (5); it "
       "holds the steps A to B - 1\n"},
      {"--steps 5",
       "simhost: --steps 5: give the window as A:B, the steps A to B - 1 (A: or :B "
       "leave one end open)\n"},
      {"--steps 1s:2s",
       "simhost: --steps 1s:2s: '1s' is a time in seconds, which needs --rate "
       "HZ\n"},
      {"--steps x:", "simhost: --steps x:: 'x' is not a step number (from 0)\n"},
      {"--rate 10 --steps :-1s", "simhost: --steps :-1s: '-1s' is not a time of 0 s or more\n"},
      {"--rate 0",
       "simhost: --rate 0: not a sample rate in Hz above 0 (time steps per second, "
       "such as 20000 or 2e4)\n"},
      {"--rate nan",
       "simhost: --rate nan: not a sample rate in Hz above 0 (time steps per "
       "second, such as 20000 or 2e4)\n"},
  };
  for (const auto& u : usage) {
    r = plot(rows, u.args);
    EXPECT_EQ(r.status, 2) << u.args;
    EXPECT_EQ(r.err, std::string(u.err) + "run 'simhost run --help' for the options\n") << u.args;
  }
  // The check of a window after the end, and a window for neither.
  r = simhost("run --fl 24 --in in.i32 --out out.i32 --check --steps 10:");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: --steps 10:: the input has only 10 time steps, so the window holds none to "
            "check\n");
  r = simhost("run --fl 24 --in in.i32 --out out.i32 --steps 2:5");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("simhost: --steps 2:5: the window is what --check and --plot look at", 0),
            0u)
      << r.err;
}

#if defined(_WIN32)
// Without gnuplot.exe on the PATH, the advice is the one for Windows.
TEST_F(SimhostPlot, AMissingGnuplotGetsWindowsAdvice) {
  const Result r = shell("set SIMHOST_GNUPLOT=&& set PATH=C:\\nonexistent&& " +
                             shellWord(SIMHOST_EXE) + " run --fl 24 --plot p.png",
                         "d,q,theta\n1,2,0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simhost: gnuplot is not installed (no gnuplot.exe on the PATH), so the plot cannot be "
            "drawn: install gnuplot for Windows (its installer can add its bin folder, which "
            "holds gnuplot.exe, to the PATH) or name the program with --gnuplot PATH or "
            "SIMHOST_GNUPLOT\n");
}
#else
// What gnuplot says goes to stderr after simhost's prefix, line by line, and
// never into the run's output.
TEST_F(SimhostPlot, GnuplotsOwnMessagesCarrySimhostsPrefix) {
  const Result r = shell("FAKE_GNUPLOT_MESSAGE='Warning: empty y range' " + shellWord(SIMHOST_EXE) +
                             " run --fl 24 --plot p.png --gnuplot " + shellWord(FAKE_GNUPLOT),
                         "d,q,theta\n1,2,0\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "alpha,beta\n1,2\n");
  EXPECT_EQ(r.err, "simhost: gnuplot: Warning: empty y range\n");
}
#endif

}  // namespace
