// One block driven the way a host drives it, for any block: the module is
// loaded, the host's instance is announced to it in an initialization call,
// the ports the block declares in its sizes method are read from its
// records, the block settles its data types, dimensions and frame settings
// through method calls against the host's description of the signals on its
// ports, and each time step runs its output method over the ports' buffers.
// Errors the block leaves in errorStatus and warnings it raises are shown as
// the host shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "gateway/host_records.h"

namespace sim {

// The module could not be loaded, refused a call or left an error.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host's Data Type Override setting.
enum class OverrideSetting { off, doubles, singles };

struct SessionOptions {
  std::string modulePath;   // the module file, as the loader takes it
  std::string moduleShown;  // the module as messages name it; empty: modulePath
  OverrideSetting dataTypeOverride = OverrideSetting::off;
  bool trace = false;  // every host call and its outcome on stderr
  // The host's name: its traces start with it, the block's path in its model
  // is "<name>/<the module's name>", as the block's messages name it.
  std::string hostName = "simhost";
  // A module linked into the host's program instead of a file to load (a
  // benchmark, a test): its entry point and its name.
  KivFunctionFn linkedEntry = nullptr;
  std::string linkedName;
};

// A port as the block declared it in its sizes method: -1 where it left the
// width or the data type to the propagation.
struct DeclaredPort {
  std::int32_t width = -1;
  std::int32_t dataTypeId = -1;
};
struct DeclaredPorts {
  std::vector<DeclaredPort> inputs, outputs;
};

// The host's signal on one port: signed 32-bit fixed point with this
// fraction length, `width` elements, no frames.
struct PortSignal {
  int fractionLength = 0;
  int width = 1;
};
// The signal the host has for each port of the block.
struct PortSignals {
  std::vector<PortSignal> inputs, outputs;
  // The same signal on every port the block declares.
  static PortSignals alike(const DeclaredPorts& ports, PortSignal signal);
};

// The path handed to the loader for a user's name of a module: a bare file
// name means the file in the current folder, never one on the loader's
// search path.
std::string modulePathForLoader(const std::string& name);

// Loads the module and runs its initialization call as a session does, then
// closes it again: throws the session's HostError when the module cannot be
// loaded or its block refuses the call.
void checkModuleInitializes(const SessionOptions& options);

// The module's version as a host shows it: its marker, or "unknown".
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

  // What a host checks of the block it loaded before it goes on: the
  // module's path and name, and the ports it declared. Throws HostError to
  // refuse the block.
  using DeclaredPortsCheck = std::function<void(
      const std::string& modulePath, const std::string& moduleName, const DeclaredPorts& ports)>;

  // Loads and initializes the block, checks what it declared with `check`,
  // and settles its ports against `signals` (made from the declared ports):
  // each port must end with the host's type, width and no frames. Throws
  // HostError with the module's or the block's message. Sessions may live at
  // the same time, each with its own instance and buffers; each must be used
  // by one thread at a time, and only while no session is being made.
  BlockSession(const SessionOptions& options,
               const std::function<PortSignals(const DeclaredPorts&)>& signals,
               const DeclaredPortsCheck& check = {}, Warnings warnings = Warnings::collect);
  ~BlockSession();
  BlockSession(const BlockSession&) = delete;
  BlockSession& operator=(const BlockSession&) = delete;

  // The loaded module's path and name, and the version it carries: empty
  // without a version marker (shownVersion says so).
  const std::string& modulePath() const noexcept;
  const std::string& moduleName() const noexcept;
  std::string moduleVersion() const;

  // The ports the block declared, and the signals they settled on.
  const DeclaredPorts& declaredPorts() const noexcept;
  const PortSignals& signals() const noexcept;
  int inputCount() const noexcept;
  int outputCount() const noexcept;

  // The instance, for a host that calls the block's slots itself.
  BlockInstance* instance() noexcept;

  // The host's buffer of each input and output port, as wide as its signal.
  std::span<std::int32_t* const> inputSignals() noexcept;
  std::span<const std::int32_t* const> outputSignals() const noexcept;
  std::int32_t* inputSignal(int port) noexcept { return inputSignals()[port]; }
  const std::int32_t* outputSignal(int port) const noexcept { return outputSignals()[port]; }

  // One time step on the words the input buffers hold: the host's outputs
  // call alone, with no copy in or out. Throws HostError when the block
  // leaves an error.
  void stepInPlace();

  // One time step on signal buffers of the caller's, one for each port and as
  // wide as its signal (a simulator's own port memory): the ports' signals
  // point at them from now on, and the guards of the session's own buffers no
  // longer apply. Throws HostError when the block leaves an error.
  void stepOn(std::span<const std::int32_t* const> inputs, std::span<std::int32_t* const> outputs);

  // Throws HostError when the block wrote outside its signal buffers.
  void checkGuards() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sim
