// Writes the vector file of the target test (layout in vector_file.h), with the expected words
// from the 64-bit reference arithmetic; or, with --check, compares a committed file with what it
// would write now, so that a change of the kernel's arithmetic or of the vectors cannot leave
// the committed file behind unnoticed.
//
//   make_inverse_park_vectors FILE           writes FILE ("-": standard output)
//   make_inverse_park_vectors --check FILE   exit 1 if FILE differs, 2 on misuse
//
// Per fraction length, 0 to 30: every angle on an edge of the table lookup with d = 1.0 and
// q = 0 (so that alpha and beta are the cosine and sine themselves) and with the extreme
// words; the words on the edges of the 16-bit-half products as d and q in many combinations;
// and random words of every magnitude. The random words come from std::mt19937, whose output
// the language fixes, so the file is the same on every build machine.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kernel/inverse_park.h"
#include "tests/support/reference64.h"
#include "tests/target/vector_file.h"

using namespace bqx;

namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;
constexpr int kRandomVectors = 32;

std::int32_t wrapped(std::int64_t v) {
  return reference64::low32(v);
}

// Angles at fl on the edges of the lookup: zero, the ends of the word (and the saturated
// -2^31), whole, half and quarter turns, one table step and half of one, each with its
// neighbours, and words with every step and residual bit set.
std::vector<std::int32_t> edgeAngles(std::int32_t fl) {
  std::vector<std::int32_t> angles{0, 1, -1, kMax, kMin, kMin + 1, 0x55555555, wrapped(0xAAAAAAAA)};
  for (std::int32_t e : {fl, fl - 1, fl - 2, fl - 9, fl - 10}) {
    if (e < 0) continue;
    const std::int64_t p = std::int64_t{1} << e;
    for (std::int64_t w : {p, -p, p - 1, p + 1, 3 * p, 5 * p}) angles.push_back(wrapped(w));
  }
  return angles;
}

// d and q words on the edges of the products: the ends of the word, 1.0 at fl and its
// neighbours, and the boundaries of the 16-bit halves the exact products are built from.
std::vector<std::int32_t> edgeWords(std::int32_t fl) {
  const std::int32_t one = 1 << fl;
  return {0,      1,      -1,      kMax,   kMin,    one,      -one,       one - 1,
          0x7FFF, 0x8000, -0x8000, 0xFFFF, 0x10000, -0x10000, 0x7FFF8000, wrapped(0x80008000)};
}

struct Vector {
  std::int32_t d, q, theta;
};

std::vector<Vector> vectorsFor(std::int32_t fl, std::mt19937& random) {
  const std::vector<std::int32_t> angles = edgeAngles(fl);
  const std::vector<std::int32_t> words = edgeWords(fl);
  std::vector<Vector> out;
  for (std::int32_t theta : angles) {
    out.push_back({1 << fl, 0, theta});
    out.push_back({kMin, kMax, theta});
  }
  // Each d meets three q words and a different angle each time.
  const std::size_t n = words.size();
  for (std::size_t i = 0; i < 3 * n; ++i) {
    out.push_back(
        {words[i % n], words[(i * 7 + i / n + 3) % n], angles[(i * 5 + 1) % angles.size()]});
  }
  // Random words, each shifted down by a random count so that small magnitudes come too.
  const auto word = [&random] {
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    return static_cast<std::int32_t>(bits) >> (random() % 32);
  };
  for (int i = 0; i < kRandomVectors; ++i) {
    const std::int32_t d = word();
    const std::int32_t q = word();
    out.push_back({d, q, word()});
  }
  return out;
}

void putWord(std::string& bytes, std::uint32_t w) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<char>((w >> shift) & 0xFFu));
}

std::string vectorFile() {
  namespace vf = vector_file;
  std::mt19937 random(18);
  std::string bytes;
  putWord(bytes, vf::kMagic);
  putWord(bytes, vf::kVersion);
  putWord(bytes, kMaxLoopFractionLength - kMinLoopFractionLength + 1);
  for (std::int32_t fl = kMinLoopFractionLength; fl <= kMaxLoopFractionLength; ++fl) {
    const std::vector<Vector> vectors = vectorsFor(fl, random);
    putWord(bytes, static_cast<std::uint32_t>(fl));
    putWord(bytes, static_cast<std::uint32_t>(vectors.size()));
    for (const Vector& v : vectors) putWord(bytes, static_cast<std::uint32_t>(v.d));
    for (const Vector& v : vectors) putWord(bytes, static_cast<std::uint32_t>(v.q));
    for (const Vector& v : vectors) putWord(bytes, static_cast<std::uint32_t>(v.theta));
    std::vector<reference64::AlphaBeta> expected;
    for (const Vector& v : vectors)
      expected.push_back(reference64::inversePark(v.d, v.q, v.theta, fl));
    for (const auto& ab : expected) putWord(bytes, static_cast<std::uint32_t>(ab.alpha));
    for (const auto& ab : expected) putWord(bytes, static_cast<std::uint32_t>(ab.beta));
  }
  return bytes;
}

bool readFile(const char* path, std::string& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

int check(const char* self, const char* path) {
  const std::string want = vectorFile();
  std::string have;
  if (!readFile(path, have)) {
    std::fprintf(stderr, "make_inverse_park_vectors: cannot read %s\n", path);
    return 1;
  }
  if (have == want) {
    std::printf("%s: %zu bytes, as generated\n", path, have.size());
    return 0;
  }
  std::size_t at = 0;
  while (at < have.size() && at < want.size() && have[at] == want[at]) ++at;
  std::fprintf(stderr,
               "make_inverse_park_vectors: %s differs from the generated file at byte %zu (word "
               "%zu; %zu bytes, generated %zu); regenerate it with: %s %s\n",
               path, at, at / 4, have.size(), want.size(), self, path);
  return 1;
}

int write(const char* path) {
  const std::string bytes = vectorFile();
  const bool toStdout = std::strcmp(path, "-") == 0;
  std::error_code error;
  const auto kind = std::filesystem::status(path, error).type();
  if (!toStdout && kind != std::filesystem::file_type::not_found &&
      kind != std::filesystem::file_type::regular) {
    std::fprintf(stderr, "make_inverse_park_vectors: %s is not a regular file\n", path);
    return 1;
  }
  std::FILE* file = toStdout ? stdout : std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_inverse_park_vectors: cannot write %s\n", path);
    return 1;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = (toStdout ? std::fflush(file) : std::fclose(file)) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "make_inverse_park_vectors: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return check(argv[0], argv[2]);
  if (argc == 2 && (argv[1][0] != '-' || std::strcmp(argv[1], "-") == 0)) return write(argv[1]);
  std::fprintf(stderr, "usage: make_inverse_park_vectors FILE | --check FILE\n");
  return 2;
}
