// The block session of a simhost command: the module the command line names
// (by default the one beside simhost), driven through the host library
// (host/session/block_session.h), every port carrying the command's signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/session/block_session.h"
#include "host/simhost/errors.h"

namespace simhost {

using sim::modulePathForLoader;
using sim::OverrideSetting;
using sim::printCollectedWarnings;
using sim::shownVersion;

// The session options of simhost's command line.
struct SessionOptions {
  std::string modulePath;  // the module file; empty: brennoquax beside simhost
  OverrideSetting dataTypeOverride = OverrideSetting::off;
  bool trace = false;  // every host call and its outcome on stderr
};

// The path of the module beside the running executable, else in the
// installed plug-in folder when it is there.
std::string defaultModulePath();
// The same as --help names it.
std::string defaultModuleShown();

// The path of the module a session loads: --module as modulePathForLoader
// gives it, else the module beside simhost.
std::string sessionModulePath(const SessionOptions& options);

// The host library's options for simhost's: the module resolved, the user's
// name for it in messages.
sim::SessionOptions hostSessionOptions(const SessionOptions& options);

class BlockSession : public sim::BlockSession {
 public:
  // Loads and initializes the block and settles its ports: every port signed
  // 32-bit with fraction length fl, width `width`, no frames. Throws
  // HostError with the module's or the block's message.
  BlockSession(const SessionOptions& options, int fl, int width,
               Warnings warnings = Warnings::collect);

  int fractionLength() const noexcept { return fl_; }
  int width() const noexcept { return width_; }

  // Runs count elements (a multiple of width) of each port's signal step by
  // step, through the host's buffers, then checks the guards.
  void run(std::span<const std::int32_t* const> inputs, std::span<std::int32_t* const> outputs,
           std::size_t count);

 private:
  int fl_;
  int width_;
};

}  // namespace simhost
