// A stand-in for gnuplot that draws nothing: it writes the script it was
// handed into the file its `set output` line names, so that a test can read
// what simhost asked gnuplot to draw, on every system. FAKE_GNUPLOT_MESSAGE
// is a line it writes on stderr, as gnuplot writes its warnings.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

int main() {
  const std::string script{std::istreambuf_iterator<char>(std::cin), {}};
  // What gnuplot would say about the script, for a test to ask for.
  if (const char* message = std::getenv("FAKE_GNUPLOT_MESSAGE"))
    std::fprintf(stderr, "%s\n", message);
  const std::string marker = "set output '";
  const std::size_t at = script.find(marker);
  if (at == std::string::npos) return 2;
  // A single-quoted gnuplot string: a quote inside is written twice.
  std::string path;
  for (std::size_t i = at + marker.size(); i < script.size(); ++i) {
    if (script[i] == '\'') {
      if (i + 1 < script.size() && script[i + 1] == '\'') {
        path += '\'';
        ++i;
        continue;
      }
      break;
    }
    path += script[i];
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 3;
  std::fwrite(script.data(), 1, script.size(), out);
  return std::fclose(out) == 0 ? 0 : 3;
}
