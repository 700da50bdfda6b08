/*
 * Drives a loaded block module step by step from the caller's arrays. Construction turns the
 * command's options into the host library's, gives the declared ports one fraction length and
 * width, and passes them to the module's checker if there is one. A run then copies a step in,
 * executes it in place and copies it out.
 */
#include "host/simhost/session.h"

#include <cstring>

#include "host/simhost/block_checker.h"
#include "host/simhost/errors.h"

namespace simhost {

sim::SessionOptions hostSessionOptions(const SessionOptions& options) {
  sim::SessionOptions host;
  host.modulePath = sessionModulePath(options);
  host.moduleShown = options.modulePath;
  host.dataTypeOverride = options.dataTypeOverride;
  host.trace = options.trace;
  return host;
}

namespace {

// A block simhost has a checker of must declare the ports the checker reads;
// any other runs as it declares.
void checkPorts(const std::string& path, const std::string& moduleName,
                const sim::DeclaredPorts& ports) {
  if (const BlockChecker* checker = checkerOf(moduleName)) checker->checkPorts(path, ports);
}

}  // namespace

BlockSession::BlockSession(const SessionOptions& options, int fl, int width, Warnings warnings)
    : sim::BlockSession(
          hostSessionOptions(options),
          [fl, width](const sim::DeclaredPorts& ports) {
            // Uses the captured parameters because the base is constructed before fl_ and width_
            // are set.
            return sim::PortSignals::alike(ports, {fl, width});
          },
          checkPorts, warnings),
      fl_(fl),
      width_(width) {}

void BlockSession::run(std::span<const std::int32_t* const> inputs,
                       std::span<std::int32_t* const> outputs, std::size_t count) {
  const std::size_t w = std::size_t(width_);
  const std::size_t bytes = w * sizeof(std::int32_t);
  // Only whole steps run: a count of 10 at width 4 would leave elements 8 and 9 untouched.
  for (std::size_t i = 0; i + w <= count; i += w) {
    for (std::size_t p = 0; p < inputs.size(); ++p)
      std::memcpy(inputSignal(int(p)), inputs[p] + i, bytes);
    stepInPlace();
    for (std::size_t p = 0; p < outputs.size(); ++p)
      std::memcpy(outputs[p] + i, outputSignal(int(p)), bytes);
  }
  checkGuards();
}

}  // namespace simhost
