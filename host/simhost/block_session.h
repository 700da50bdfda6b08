// One block driven the way a host drives it: the module is loaded, the host's
// instance is announced to it in an initialization call, the block settles
// its data types, dimensions and frame settings through method calls, and
// each time step runs its output method. Errors the block leaves in
// errorStatus and warnings it raises are shown as the host shows them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/simhost/errors.h"

namespace simhost {

// The host's Data Type Override setting.
enum class OverrideSetting { off, doubles, singles };

struct SessionOptions {
  std::string modulePath;  // the module file; empty: brennoquax beside simhost
  OverrideSetting dataTypeOverride = OverrideSetting::off;
  bool trace = false;  // every host call and its outcome on stderr
  // The block's path in the host's model, as its messages name it.
  std::string blockPath = "simhost/brennoquax";
};

// The path of the module beside the running executable, else in the
// installed plug-in folder when it is there.
std::string defaultModulePath();
// The same as --help names it.
std::string defaultModuleShown();

// The path of the module a session loads: --module as modulePathForLoader
// gives it, else the module beside simhost.
std::string sessionModulePath(const SessionOptions& options);

// The path handed to the loader for the user's --module: a bare file name
// means the file in the current folder, never one on the loader's search path.
std::string modulePathForLoader(const std::string& name);

// The module's version as simhost shows it: its marker, or "unknown".
std::string shownVersion(const std::string& marker);

// Prints the warnings the blocks of this process raised, each distinct text
// once and with its count when it came more than once, and forgets them.
void printCollectedWarnings();

class BlockSession {
 public:
  // Whether the session repeats an earlier one's: several sessions alike,
  // one for each thread of a run in parallel, raise the same warnings, which
  // are shown once, as for one session.
  enum class Warnings { collect, sameAsEarlier };

  // Loads and initializes the block and settles its ports: every port signed
  // 32-bit with fraction length fl, width `width`, no frames. Throws
  // HostError with the module's or the block's message. Sessions may live at
  // the same time, each with its own instance and buffers; each must be used
  // by one thread at a time, and only while no session is being made.
  BlockSession(const SessionOptions& options, int fl, int width,
               Warnings warnings = Warnings::collect);
  ~BlockSession();
  BlockSession(const BlockSession&) = delete;
  BlockSession& operator=(const BlockSession&) = delete;

  int fractionLength() const noexcept;
  int width() const noexcept;
  // The loaded module's path, and the version it carries: empty without a
  // version marker (shownVersion says so).
  const std::string& modulePath() const noexcept;
  std::string moduleVersion() const;

  // One time step over `width` elements of each signal. Throws HostError when
  // the block leaves an error; the guards are left to checkGuards.
  void step(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
            std::int32_t* alpha, std::int32_t* beta);

  // The host's buffer of input port 0..2 and of output port 0..1, `width` elements each.
  std::int32_t* inputSignal(int port) noexcept;
  const std::int32_t* outputSignal(int port) const noexcept;

  // One time step on the words the input buffers hold: the host's outputs call alone, with
  // no copy in or out. Throws HostError when the block leaves an error.
  void stepInPlace();

  // One time step on signal buffers of the caller's, `width` elements each (a
  // simulator's own port memory): the ports' signals point at them from now
  // on, and the guards of the session's own buffers no longer apply. Throws
  // HostError when the block leaves an error.
  void stepOn(const std::int32_t* const inputs[], std::int32_t* const outputs[]);

  // Throws HostError when the block wrote outside its signal buffers.
  void checkGuards() const;

  // Runs count elements (a multiple of width) step by step, then checks the
  // guards.
  void run(const std::int32_t* d, const std::int32_t* q, const std::int32_t* theta,
           std::int32_t* alpha, std::int32_t* beta, std::size_t count);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace simhost
