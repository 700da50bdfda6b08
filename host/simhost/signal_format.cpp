/*
 * Keeps the table of signal file formats and answers lookups in it by name or by file extension.
 * Each row ties a format's name and extensions to plain functions that build its reader and
 * writer, so callers work through SignalReader and SignalWriter without naming a concrete class.
 * The help text is built from the same table. It also turns a chunk of bytes back into a source
 * for a reader.
 */
#include "host/simhost/signal_format.h"

#include <cctype>

#include "host/simhost/signal_binary.h"
#include "host/simhost/signal_csv.h"

namespace simhost {
namespace {

template <typename Reader>
std::unique_ptr<SignalReader> readerOf(ReaderSetup setup) {
  return std::make_unique<Reader>(std::move(setup));
}

std::unique_ptr<SignalWriter> csvWriter(CellFormat cells, int fl, const PortColumns& columns) {
  return std::make_unique<CsvWriter>(cells, fl, columns);
}
template <typename Writer>
std::unique_ptr<SignalWriter> binaryWriter(CellFormat, int, const PortColumns& columns) {
  // The cell format and fl are dropped, since binary files hold raw words only.
  return std::make_unique<Writer>(columns.size());
}

// The order matters: the first row is the default. Extensions must be in lower case, because
// formatOfName lowers only the file's own.
constexpr SignalFormat kFormats[] = {
    {"csv", {".csv", nullptr}, true, true, InputAccess::stream, readerOf<CsvReader>, csvWriter},
    {"npy",
     {".npy", nullptr},
     false,
     true,
     InputAccess::stream,
     readerOf<NpyReader>,
     binaryWriter<NpyWriter>},
    {"raw",
     {".i32", ".raw"},
     false,
     true,
     InputAccess::stream,
     readerOf<RawReader>,
     binaryWriter<RawWriter>},
};

}  // namespace

std::span<const SignalFormat> signalFormats() noexcept {
  return kFormats;
}

const SignalFormat* formatNamed(std::string_view name) noexcept {
  for (const SignalFormat& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}

const SignalFormat* formatOfName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "out.d/run" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return nullptr;
  std::string extension(path.substr(dot));
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can be.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const SignalFormat& f : kFormats)
    for (const char* e : f.extensions)
      if (e != nullptr && extension == e) return &f;
  return nullptr;
}

std::vector<std::string> formatNames() {
  std::vector<std::string> names;
  for (const SignalFormat& f : kFormats) names.emplace_back(f.name);
  return names;
}

namespace {

// "a, b or c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

std::string formatChoices() {
  std::vector<std::string> extensions;
  for (const SignalFormat& f : kFormats)
    for (const char* e : f.extensions)
      if (e != nullptr) extensions.emplace_back(e);
  std::string names = listed(formatNames());
  // Turns the last " and " into " or ": "csv, npy and raw" becomes "csv, npy or raw".
  if (const std::size_t last = names.rfind(" and "); last != std::string::npos)
    names.replace(last, 5, " or ");
  return names + "; " + listed(extensions) + " name theirs";
}

ByteSource chunkSource(const StepChunk& chunk) {
  // The view does not own the bytes, so the chunk must outlive the source and stay unchanged. At
  // the end copy returns 0, which is how a ByteSource signals it.
  return [rest = std::string_view(chunk.bytes)](char* buffer, std::size_t size) mutable {
    const std::size_t n = rest.copy(buffer, size);
    rest.remove_prefix(n);
    return n;
  };
}

}  // namespace simhost
