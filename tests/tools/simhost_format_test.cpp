// simhost's Q conversions and CSV reading: rounding, saturation, text that
// reads back to the same word, input errors that name file and line, a step
// at a time from any chunking of the input, and messages made printable.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "block/ports.h"
#include "host/simhost/inverse_park_checker.h"
#include "host/simhost/messages.h"
#include "host/simhost/q_format.h"
#include "host/simhost/signal_csv.h"
#include "host/simhost/signal_format.h"
#include "tests/support/word_format.h"

namespace {

using simhost::CellFormat;
using simhost::InputError;
using simhost::parseInputCsv;

// Checks simhost's conversions in process, by calling its functions on literal data, mostly in
// tables of cases. The tests go from the single value (realToQ, writeQReal) through whole CSV
// texts (parseInputCsv, appendOutputCsv) to the step-wise CsvReader, and from there to the table
// of formats, where each writer feeds its own reader. Input errors arrive as InputError and are
// compared by the start of their text, so rewording a message means changing the tables here. The
// tests share no state; a reader pulls its bytes from a callback whose text and counter must
// outlive it.
TEST(SimhostQFormat, RoundsToNearestAndSaturatesAtTheWordRange) {
  struct Case {
    double x;
    // Fraction bits: the expected word is x * 2^fl after rounding, so 0.5 in Q24 is 2^23.
    int fl;
    std::int32_t word;
    // Set only when the rounded value does not fit, not whenever the word is at the end of the
    // range: 127.99999997 * 2^24 is about 2147483647.497 and rounds to INT32_MAX unsaturated,
    // while 128.0 gives 2^31 and saturates to the same word.
    bool saturated;
  } cases[] = {
      {0.5, 24, 1 << 23, false},
      {-0.25, 24, -(1 << 22), false},
      {1.4 / (1 << 24), 24, 1, false},  // 1.4 LSB
      {1.5 / (1 << 24), 24, 2, false},  // halves away from zero
      {-1.5 / (1 << 24), 24, -2, false},
      {-0.4 / (1 << 24), 24, 0, false},
      {128.0, 24, INT32_MAX, true},          // 2^31 has no Q24 form
      {127.99999997, 24, INT32_MAX, false},  // rounds onto the largest word itself
      {-128.0, 24, INT32_MIN, false},        // exactly the smallest word
      {-128.1, 24, INT32_MIN, true},
      {1e300, 1, INT32_MAX, true},
      {-1e300, 29, INT32_MIN, true},
  };
  for (const Case& c : cases) {
    const simhost::QWord w = simhost::realToQ(c.x, c.fl);
    EXPECT_EQ(w.word, c.word) << c.x << " in Q" << c.fl << ": got " << hexWord(w.word) << " want "
                              << hexWord(c.word);
    EXPECT_EQ(w.saturated, c.saturated) << c.x << " in Q" << c.fl;
  }
}

TEST(SimhostQFormat, PrintedValuesReadBackToTheSameWord) {
  const std::int32_t words[] = {
      0, 1, -1, 3, INT32_MAX, INT32_MIN, INT32_MIN + 1, 9361900, -1257966802, 0x55555555, 12345};
  // A 32-bit word divided by 2^fl is exact in a double, so the round trip has to hold at every
  // fraction length, without a tolerance.
  for (int fl = kMinInputFractionLength; fl <= kMaxInputFractionLength; ++fl) {
    for (std::int32_t w : words) {
      char text[simhost::kRealTextMax + 1];
      // The text is the range from text to the returned end; nothing below relies on a terminating
      // NUL.
      char* end = simhost::writeQReal(text, text + sizeof text, w, fl);
      ASSERT_NE(end, nullptr);
      double back = 0;
      // from_chars stops at the first character it cannot use, so reaching end proves that the
      // whole text is one number and no tail was ignored.
      ASSERT_EQ(std::from_chars(text, end, back).ptr, end) << std::string(text, end);
      const simhost::QWord again = simhost::realToQ(back, fl);
      EXPECT_EQ(again.word, w) << "Q" << fl << " " << hexWord(w) << " printed as "
                               << std::string(text, end) << " read back as " << hexWord(again.word);
      // INT32_MAX and INT32_MIN must come back as values in range, not as clipped ones that happen
      // to give the same word.
      EXPECT_FALSE(again.saturated);
    }
  }
}

TEST(SimhostCsv, ReadsRawAndRealRowsInEitherLineEnding) {
  // One text for several allowances: a byte order mark, blanks around the header names, a plus
  // sign and an empty line between rows. With width 2 the two rows form one whole step, so
  // counting the empty line as a row would break it.
  const auto raw =
      parseInputCsv("\xEF\xBB\xBF d , q ,theta\r\n1,-2,+3\r\n\r\n-2147483648,2147483647,0\r\n",
                    "in.csv", CellFormat::raw, 24, 2);
  ASSERT_EQ(raw.d.size(), 2u);
  EXPECT_EQ(raw.d[0], 1);
  EXPECT_EQ(raw.q[0], -2);
  EXPECT_EQ(raw.theta[0], 3);
  EXPECT_EQ(raw.d[1], INT32_MIN);
  EXPECT_EQ(raw.q[1], INT32_MAX);

  const auto real =
      parseInputCsv("d,q,theta\n0.5,-0.25,1e-1\n200,0,-200\n", "in.csv", CellFormat::real, 24, 1);
  ASSERT_EQ(real.d.size(), 2u);
  EXPECT_EQ(real.d[0], 1 << 23);
  EXPECT_EQ(real.q[0], -(1 << 22));
  EXPECT_EQ(real.theta[0], 1677722);  // 0.1 * 2^24 = 1677721.6
  EXPECT_EQ(real.d[1], INT32_MAX);
  EXPECT_EQ(real.theta[1], 0);  // -200 revolutions: whole turns, the angle 0
  EXPECT_EQ(real.saturatedCells, 1);
  EXPECT_EQ(real.firstSaturated, "in.csv:3, column d");
}

TEST(SimhostCsv, EveryBadInputNamesFileAndLine) {
  struct Case {
    const char* text;
    CellFormat format;
    int width;
    // Only the start of the message is compared, so a case may stop at the part it is about.
    const char* message;
  } cases[] = {
      {"", CellFormat::raw, 1, "in.csv: empty input; expected the header 'd,q,theta'"},
      {"\n  \n", CellFormat::raw, 1, "in.csv: empty input"},
      {"1,2,3\n", CellFormat::raw, 1, "in.csv:1: expected the header 'd,q,theta', found '1,2,3'"},
      {"d,q\n", CellFormat::raw, 1, "in.csv:1: expected the header"},
      {"d,q,theta,x\n", CellFormat::raw, 1, "in.csv:1: expected the header"},
      {"D,Q,THETA\n", CellFormat::raw, 1, "in.csv:1: expected the header"},
      {"d,q,theta\n1,2,3\n4,5\n", CellFormat::raw, 1,
       "in.csv:3: expected 3 cells (d,q,theta), found 2"},
      {"d,q,theta\n1,2,3,4\n", CellFormat::raw, 1, "in.csv:2: expected 3 cells"},
      {"d,q,theta\n1,abc,3\n", CellFormat::raw, 1, "in.csv:2: cell q is not a whole number: 'abc'"},
      {"d,q,theta\n1,2,1.5\n", CellFormat::raw, 1, "in.csv:2: cell theta is not a whole number"},
      {"d,q,theta\n1,,3\n", CellFormat::raw, 1, "in.csv:2: cell q is not a whole number: ''"},
      {"d,q,theta\n12x,2,3\n", CellFormat::raw, 1, "in.csv:2: cell d is not a whole number"},
      {"d,q,theta\n+-1,2,3\n", CellFormat::raw, 1, "in.csv:2: cell d is not a whole number"},
      {"d,q,theta\n2147483648,0,0\n", CellFormat::raw, 1,
       "in.csv:2: cell d '2147483648' lies outside the signed 32-bit range"},
      {"d,q,theta\n0,-2147483649,0\n", CellFormat::raw, 1,
       "in.csv:2: cell q '-2147483649' lies outside"},
      {"d,q,theta\n0,0,99999999999999999999999\n", CellFormat::raw, 1, "in.csv:2: cell theta"},
      {"d,q,theta\n0.5,x,0\n", CellFormat::real, 1, "in.csv:2: cell q is not a number: 'x'"},
      {"d,q,theta\n0.5,nan,0\n", CellFormat::real, 1, "in.csv:2: cell q is not a finite number"},
      {"d,q,theta\n0.5,0,inf\n", CellFormat::real, 1,
       "in.csv:2: cell theta is not a finite number"},
      {"d,q,theta\n0.5,0,1e\n", CellFormat::real, 1, "in.csv:2: cell theta is not a number"},
      {"d,q,theta\n1,2,3\n1,2,3\n\n1,2,3\n", CellFormat::raw, 2,
       "in.csv:5: 3 data rows do not make whole time steps of width 2: the last step, from this "
       "line on, has only 1 row"},
  };
  for (const Case& c : cases) {
    try {
      parseInputCsv(c.text, "in.csv", c.format, 24, c.width);
      // Reached only when nothing was thrown; without it an accepted bad input would pass
      // unnoticed.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u)
          << "input: " << c.text << "\nmessage: " << e.what() << "\nexpected: " << c.message;
    }
  }
}

// One rule for real cells: a finite value beyond the word range saturates (and
// is counted), the angle wraps to one revolution instead, and a value that is
// not finite, or beyond a double's range, is an error in every column.
TEST(SimhostCsv, RealCellsBeyondTheWordRangeSaturateAnglesWrapAndNonFiniteIsAnError) {
  struct Case {
    const char* row;
    int fl;
    // The angle keeps its sign when it wraps: -4.25 becomes -0.25, in Q24 -(2^22). Rounding comes
    // after the wrap, so 0.99999999999 may still end on 2^24, a full turn, instead of 0. In the
    // error cases these words are fillers and are not compared.
    std::int32_t d, q, theta;  // expected words when accepted
    // Counts d and q cells only: 1e300 adds one in column d and none in column theta, where it
    // wraps to 0.
    int saturated;
    const char* message;  // null: accepted
  } cases[] = {
      {"0.5,0.5,4.25", 29, 1 << 28, 1 << 28, 1 << 27, 0, nullptr},  // 4.25 rev. is 0.25 rev.
      {"0,0,-4.25", 24, 0, 0, -(1 << 22), 0, nullptr},
      {"0,0,0.99999999999", 24, 0, 0, 1 << 24, 0, nullptr},  // rounds onto a whole turn
      {"0,0,2.5", 1, 0, 0, 1, 0, nullptr},
      {"0,0,1e300", 24, 0, 0, 0, 0, nullptr},  // a huge whole number of turns
      {"1e300,-1e300,0", 24, INT32_MAX, INT32_MIN, 0, 2, nullptr},
      {"1e-400,0,-1e-400", 24, 0, 0, 0, 0, nullptr},  // below a double's range: zero
      {"1e400,0,0", 24, 0, 0, 0, 0, "x:2: cell d is not a finite number: '1e400'"},
      {"0,-1e400,0", 24, 0, 0, 0, 0, "x:2: cell q is not a finite number: '-1e400'"},
      {"0,0,1e400", 24, 0, 0, 0, 0, "x:2: cell theta is not a finite number: '1e400'"},
      {"inf,0,0", 24, 0, 0, 0, 0, "x:2: cell d is not a finite number: 'inf'"},
      {"0,-inf,0", 24, 0, 0, 0, 0, "x:2: cell q is not a finite number: '-inf'"},
      {"0,0,nan", 24, 0, 0, 0, 0, "x:2: cell theta is not a finite number: 'nan'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string text = std::string("d,q,theta\n") + c.row + "\n";
    try {
      const auto in = parseInputCsv(text, "x", CellFormat::real, c.fl, 1);
      // Stops here when an error was expected, before the filler words are compared.
      ASSERT_EQ(c.message, nullptr) << "accepted";
      EXPECT_EQ(in.d[0], c.d) << hexWord(in.d[0]);
      EXPECT_EQ(in.q[0], c.q) << hexWord(in.q[0]);
      EXPECT_EQ(in.theta[0], c.theta) << hexWord(in.theta[0]);
      EXPECT_EQ(in.saturatedCells, c.saturated);
    } catch (const InputError& e) {
      // Must come before the comparison below, which cannot take a null message.
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(SimhostCsv, OutputRowsAreWordsOrValuesThatReadBack) {
  std::string raw;
  simhost::appendOutputCsv(raw, {9361900, INT32_MIN}, {561929, -1}, CellFormat::raw, 24);
  EXPECT_EQ(raw, "alpha,beta\n9361900,561929\n-2147483648,-1\n");
  std::string real;
  // Each value is word / 2^24: INT32_MIN gives -128, and -3 gives -1.78813934326171875e-07,
  // printed with just enough digits to read back.
  simhost::appendOutputCsv(real, {1 << 23, -3}, {INT32_MIN, 0}, CellFormat::real, 24);
  EXPECT_EQ(real, "alpha,beta\n0.5,-128\n-1.7881393432617188e-07,0\n");
}

// A source that hands the text over in pieces of at most `piece` bytes.
simhost::CsvReader::Source pieces(const std::string& text, std::size_t piece,
                                  std::size_t& handedOut) {
  // Text and counter are captured by reference, so both must outlive the reader; the counter is
  // also the read position, and the caller sets it to 0 first.
  return [&text, piece, &handedOut](char* buffer, std::size_t size) {
    // Becomes 0 once the text is used up, which is how the reader learns of the end.
    const std::size_t n = std::min({piece, size, text.size() - handedOut});
    std::memcpy(buffer, text.data() + handedOut, n);
    handedOut += n;
    return n;
  };
}

// Lines cut anywhere by the chunks read the same; a step is read without
// reading far ahead of it, so that memory does not grow with the input.
TEST(SimhostCsv, ReadsAStepAtATimeFromAnyChunking) {
  // The literal is split because a hex escape takes every hex digit that follows: joined, the d of
  // the header would become part of \xBF.
  std::string text =
      "\xEF\xBB\xBF"
      "d,q,theta\r\n";
  // Each cell follows from the row number, so a lost, doubled or shifted row shows in the values.
  for (int i = 0; i < 40000; ++i)
    text += std::to_string(i) + "," + std::to_string(-i) + "," + std::to_string(i * 7) + "\r\n";
  // Pieces of one byte cut inside the byte order mark, the numbers and the CR LF pairs.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    std::size_t handedOut = 0;
    // The third field is the input's size, left unknown here; the 4 is the width and must match
    // the buffers below.
    simhost::CsvReader reader({pieces(text, piece, handedOut),
                               "in.csv",
                               std::nullopt,
                               CellFormat::raw,
                               24,
                               4,
                               simhost::inverseParkPorts().inputs,
                               {},
                               {}});
    std::int32_t d[4], q[4], theta[4];
    std::int32_t* const step[] = {d, q, theta};
    ASSERT_TRUE(reader.readStep(step));
    EXPECT_EQ(d[3], 3);
    EXPECT_EQ(q[3], -3);
    EXPECT_EQ(theta[3], 21);
    // With pieces of 7 bytes that is at most 65543 bytes, a small part of the 40000 rows.
    EXPECT_LE(handedOut, simhost::CsvReader::kMaxLine + piece);
    std::int32_t last = -1;
    // Starts at 1 for the step read above; 40000 rows of width 4 make 10000 steps.
    std::size_t steps = 1;
    while (reader.readStep(step)) {
      ++steps;
      last = d[3];
    }
    EXPECT_EQ(steps, 10000u);
    EXPECT_EQ(last, 39999);
    EXPECT_EQ(reader.rows(), 40000u);
  }
}

// A file without line ends (/dev/zero, a binary file) ends with an error
// instead of filling memory; a line just below the limit is taken.
TEST(SimhostCsv, ALineBeyondTheLimitIsAnError) {
  const std::size_t limit = simhost::CsvReader::kMaxLine;
  // The row has 4 + (limit - 6) + 1 = limit - 1 bytes before its line end.
  const std::string padded = "d,q,theta\n1,2," + std::string(limit - 6, ' ') + "3\n";
  EXPECT_EQ(parseInputCsv(padded, "in.csv", CellFormat::raw, 24, 1).theta.at(0), 3);
  try {
    parseInputCsv(std::string(3 * limit, '\0'), "zero", CellFormat::raw, 24, 1);
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "zero:1: the line is longer than 65536 bytes; is this a CSV file?");
  }
}

TEST(SimhostMessages, UnprintableBytesAreEscapedAndUtf8Kept) {
  struct Case {
    // A std::string with an explicit length where needed, since a plain C string would end at the
    // NUL and drop "here".
    std::string text;
    // Being valid UTF-8 is not enough to be kept: C2 9B decodes to U+009B, a control character,
    // and is escaped byte by byte, while C3 A9 stays.
    const char* shown;
  } cases[] = {
      {"plain, text: 1.5", "plain, text: 1.5"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"\x1b[31mred\x07", "\\x1B[31mred\\x07"},
      {"tab\tcr\rlf\n", "tab\\tcr\\rlf\\n"},
      {"del\x7f", "del\\x7F"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"c1 \xC2\x9B", "c1 \\xC2\\x9B"},      // a C1 control (CSI)
      {"bad \xFF\xC3", "bad \\xFF\\xC3"},    // not UTF-8, cut sequence
      {"long \xC0\xAF", "long \\xC0\\xAF"},  // overlong form of '/'
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(simhost::printable(c.text), c.shown) << c.shown;
  // The second argument keeps line feeds, which the table above expects as \n.
  EXPECT_EQ(simhost::printable("two\nlines", true), "two\nlines");
}

}  // namespace

namespace {

// Every format of the table, by whatever port count: its writer's bytes read
// back to the same words through its reader, in one piece and, for a format
// that splits, in the chunks a run in parallel cuts; its name and extensions
// lead back to it.
TEST(SimhostFormatTable, EveryFormatReadsBackWhatItWritesInAnyPortCount) {
  using simhost::SignalFormat;
  // Taken by reference because the lookups below are compared by address; a copy would never
  // match.
  for (const SignalFormat& format : simhost::signalFormats()) {
    EXPECT_EQ(simhost::formatNamed(format.name), &format);
    for (const char* e : format.extensions)
      if (e != nullptr) {
        EXPECT_EQ(simhost::formatOfName(std::string("dir/x") + e), &format) << e;
      }
    for (std::size_t ports : {1u, 3u, 5u}) {
      SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(ports) + " ports");
      // The same columns written as outputs and read as inputs.
      simhost::PortModel model = simhost::numberedPorts(ports, 0);
      model.outputs = model.inputs;
      // The row count must be a multiple of the width, here 200 steps, or the last step would be
      // incomplete.
      constexpr std::size_t kRows = 600, kWidth = 3;
      std::vector<std::vector<std::int32_t>> words(ports, std::vector<std::int32_t>(kRows));
      // i * ports + p + 1 numbers the cells without repeats, and an odd factor keeps them distinct
      // modulo 2^32, so swapped rows or columns cannot compare equal. The arithmetic is unsigned,
      // so it wraps without undefined behaviour.
      for (std::size_t p = 0; p < ports; ++p)
        for (std::size_t i = 0; i < kRows; ++i)
          words[p][i] = static_cast<std::int32_t>(0x9E3779B9u * (i * ports + p + 1));
      std::vector<const std::int32_t*> columns;
      for (const auto& w : words) columns.push_back(w.data());
      std::string bytes;
      const auto writer = format.writer(CellFormat::raw, 24, model.outputs);
      writer->appendHeader(bytes, kRows);
      writer->appendRows(bytes, columns, kRows);
      auto readerOf = [&](const std::string& text) {
        // Each reader gets its own view, starting at the first byte and shrinking with each call;
        // the viewed string must outlive the reader. At the end copy returns 0.
        auto source = [rest = std::string_view(text)](char* buffer, std::size_t size) mutable {
          const std::size_t n = rest.copy(buffer, size);
          rest.remove_prefix(n);
          return n;
        };
        return format.reader(
            {source, "in", text.size(), CellFormat::raw, 24, int(kWidth), model.inputs, {}, {}});
      };
      auto readAll = [&](simhost::SignalReader& reader,
                         std::vector<std::vector<std::int32_t>>& into) {
        std::vector<std::vector<std::int32_t>> step(ports, std::vector<std::int32_t>(kWidth));
        std::vector<std::int32_t*> buffers;
        for (auto& s : step) buffers.push_back(s.data());
        // The buffers are overwritten by each step, so they are appended to the result before the
        // next call.
        while (reader.readStep(buffers))
          for (std::size_t p = 0; p < ports; ++p)
            into[p].insert(into[p].end(), step[p].begin(), step[p].end());
      };
      std::vector<std::vector<std::int32_t>> read(ports);
      const auto reader = readerOf(bytes);
      readAll(*reader, read);
      EXPECT_EQ(read, words);
      if (!format.splits) continue;
      std::vector<std::vector<std::int32_t>> chunked(ports);
      // A new reader, because the first one has already consumed its input.
      const auto cutter = readerOf(bytes);
      simhost::StepChunk chunk;
      while (cutter->takeSteps(chunk, 500, 90)) readAll(*cutter->chunkReader(chunk), chunked);
      // The chunks are read in the order they were cut and appended, so a step lost, repeated or
      // split at a cut would show here.
      EXPECT_EQ(chunked, words);
    }
  }
}

}  // namespace
