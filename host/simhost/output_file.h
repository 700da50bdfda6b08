// Output files that appear whole or not at all, without replacing what is not
// a regular file.
//
// A regular file (new or existing) is written to a temporary file in its own
// folder and renamed over it once complete; an existing file keeps its mode.
// One with further hard links is copied into in place from the complete
// temporary file, so that the links stay one file: the room for the new
// contents is taken on the disk first (or, where the system cannot reserve
// it, the free space is checked), so that a full disk refuses before the
// file changes, and an ending signal waits for the copy to end. A symlink is
// followed and its target written that way. Anything else (standard output,
// a FIFO, a device, /dev/stdout) is written in place as the text is
// produced. A temporary file never survives: it is removed when the writing
// fails, when the output is dropped before commit, and on every ending
// signal simhost catches, which then ends the process as it would have.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/simhost/errors.h"

namespace simhost {

class OutputFile {
 public:
  // Opens `path` for writing; "-" is standard output. Throws InputError.
  explicit OutputFile(const std::string& path);
  // Without commit(): the temporary file is removed and the target untouched.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Throws InputError, or OutputClosed when a pipe's reader has gone.
  void write(std::string_view text);
  // Flushes, writes `start` over the file's first bytes when it is given
  // (only where canRewriteStart), and puts the file in place. Throws as write
  // does.
  void commit(std::string_view start = {});

  // True when the output goes straight to its destination as it is written.
  bool inPlace() const noexcept { return temporary_.empty(); }
  // True when the bytes written can be written again before commit: the
  // output goes through a temporary file.
  bool canRewriteStart() const noexcept { return !temporary_.empty(); }
  // The output's name in messages: the path, or "<stdout>".
  const std::string& name() const noexcept { return path_; }

 private:
  [[noreturn]] void fail(int error);
  void close() noexcept;

  std::string path_;       // as the user named it, for messages
  std::string target_;     // what is finally written: symlinks followed
  std::string temporary_;  // empty: written in place
  std::FILE* file_ = nullptr;
  bool copyInto_ = false;  // the target has further hard links: copy, not rename
  bool committed_ = false;
};

// A file that a command reads or writes: the option that names it, its path
// ("-": standard input for an input, standard output for an output).
struct NamedFile {
  std::string option;  // "--in", "--out", "--plot"
  std::string path;
  bool output;
};

// Throws InputError, before anything is read or written, when an output is
// the same file as the input or as another output. Files are compared by
// identity, not by name: symlinks, hard links, "./x" and "x", and a standard
// stream redirected to the file all count as that file; a name that does not
// exist yet is compared by its folder's identity and its file name. A
// standard stream whose identity the system does not give (Wine's handles
// from the Unix side) may be any file: beside a file on disk it is refused
// too, with the hint to name its file. Devices and FIFOs may be shared,
// except standard output by two outputs.
void refuseSharedFiles(std::initializer_list<NamedFile> files);

// Catches the signals that end simhost (SIGINT, SIGTERM, and SIGHUP, SIGQUIT,
// SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, or
// SIGBREAK on Windows), except where the caller ignores or handles one: each
// removes the temporary files, writes "simhost: stopped by SIG..." to stderr
// and ends the process by the signal's default action.
void installEndingSignalHandlers();

// Writes the whole of `contents` to `path` as OutputFile does.
void writeFileAtomically(const std::string& path, std::string_view contents);

// A temporary name beside `path` for a file that a tool (gnuplot) writes. The
// name is removed on an ending signal until the caller renames the file with
// commitTemporary or removes it with discardTemporary.
std::string temporaryNameFor(const std::string& path);
void commitTemporary(const std::string& temporary, const std::string& path);
void discardTemporary(const std::string& temporary) noexcept;

}  // namespace simhost
