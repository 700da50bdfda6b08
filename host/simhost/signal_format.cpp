#include "host/simhost/signal_format.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "host/simhost/signal_binary.h"
#include "host/simhost/signal_csv.h"

namespace simhost {
namespace {

struct FormatName {
  SignalFormat format;
  const char* name;
  const char* extensions[2];  // lower case, with the dot; null when unused
};
constexpr FormatName kFormats[] = {
    {SignalFormat::csv, "csv", {".csv", nullptr}},
    {SignalFormat::npy, "npy", {".npy", nullptr}},
    {SignalFormat::raw, "raw", {".i32", ".raw"}},
};

}  // namespace

const char* formatName(SignalFormat format) noexcept {
  for (const FormatName& f : kFormats)
    if (f.format == format) return f.name;
  return "?";
}

std::optional<SignalFormat> formatOfName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::nullopt;
  std::string extension(path.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const FormatName& f : kFormats)
    for (const char* e : f.extensions)
      if (e != nullptr && extension == e) return f.format;
  return std::nullopt;
}

double TimeCells::value(std::size_t i) const noexcept {
  std::string_view cell = this->cell(i);
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
    cell = cell.substr(1, cell.size() - 2);
  if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
  char text[64];
  if (cell.empty() || cell.size() >= sizeof text) return NAN;
  const std::size_t n = cell.copy(text, sizeof text);
  for (std::size_t k = 0; k < n; ++k)
    if (text[k] == ',') text[k] = '.';
  double value = 0;
  const auto [end, ec] = std::from_chars(text, text + n, value);
  return ec == std::errc{} && end == text + n ? value : NAN;
}

ByteSource chunkSource(const StepChunk& chunk) {
  return [rest = std::string_view(chunk.bytes)](char* buffer, std::size_t size) mutable {
    const std::size_t n = rest.copy(buffer, size);
    rest.remove_prefix(n);
    return n;
  };
}

std::unique_ptr<SignalReader> makeReader(SignalFormat format, ReaderSetup setup) {
  switch (format) {
    case SignalFormat::npy:
      return std::make_unique<NpyReader>(std::move(setup));
    case SignalFormat::raw:
      return std::make_unique<RawReader>(std::move(setup));
    case SignalFormat::csv:
      break;
  }
  return std::make_unique<CsvReader>(std::move(setup.read), std::move(setup.name), setup.cells,
                                     setup.fl, setup.width, kInputColumns);
}

std::unique_ptr<SignalWriter> makeWriter(SignalFormat format, CellFormat cells, int fl,
                                         const CsvStyle& style) {
  switch (format) {
    case SignalFormat::npy:
      return std::make_unique<NpyWriter>();
    case SignalFormat::raw:
      return std::make_unique<RawWriter>();
    case SignalFormat::csv:
      break;
  }
  return std::make_unique<CsvWriter>(cells, fl, style, kOutputColumns);
}

}  // namespace simhost
