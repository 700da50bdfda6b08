// The block in Xcos. Xcos calls brennoquax_xcos, a computational function of
// type 4, for every brennoquax block of a diagram: at its initialization the
// function loads the module through the host library, builds its instance
// and settles the ports as a host does (every port sfix32 with the block's
// fraction length, the width of Xcos's signal on it, no frames); at every
// activation it runs the module's outputs method on Xcos's own port buffers;
// at the end it closes the module. Whatever the module or the block refuses
// becomes an Xcos error with its text, which stops the simulation.
//
// brennoquax_xcos_check answers the block's interface function, through
// Scilab's call(), whether the module accepts a fraction length: the same
// settling at width 1, and the module's text when it refuses.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <vector>

#include "host/session/block_session.h"

extern "C" {
#include "scicos.h"
#include "scicos_block4.h"
}

namespace {

// The module's file beside this library, as the build lays them out.
constexpr char kModuleFile[] = "brennoquax.so";
// The host's name: the block's path in its model, as the module's messages
// name it, is "xcos/<the module's name>".
constexpr char kHostName[] = "xcos";
// The simulator's code of an int32 port in insz and outsz (the interface
// function's model.intyp and model.outtyp 3).
constexpr int kXcosInt32Type = SCSINT32_N;

// The parameters as the interface function stores them in ipar:
// [fraction length; byte count n; n bytes of the module's path].
struct BlockParameters {
  int fractionLength = 0;
  std::string modulePath;  // empty: the module beside this library
};

bool readParameters(const scicos_block* block, BlockParameters& parameters) {
  if (block->nipar < 2) return false;
  const int* ipar = block->ipar;
  const int n = ipar[1];
  if (n < 0 || n > block->nipar - 2) return false;
  parameters.fractionLength = ipar[0];
  parameters.modulePath.clear();
  for (int i = 0; i < n; ++i) parameters.modulePath.push_back(static_cast<char>(ipar[2 + i]));
  return true;
}

std::string libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&readParameters), &info) == 0 || info.dli_fname == nullptr)
    return {};
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

sim::SessionOptions sessionOptions(const std::string& modulePath) {
  sim::SessionOptions options;
  options.hostName = kHostName;
  if (modulePath.empty()) {
    const std::string folder = libraryFolder();
    options.modulePath = folder.empty() ? kModuleFile : folder + "/" + kModuleFile;
  } else {
    options.modulePath = sim::modulePathForLoader(modulePath);
    options.moduleShown = modulePath;
  }
  return options;
}

// Xcos's error for this block: the simulation stops and shows the text.
void reportError(const std::string& text) {
  Coserror("%s", text.c_str());
}

// A block's session and the lists of Xcos's port buffers it steps on, filled at each step, as
// Xcos may move them.
struct XcosBlock {
  template <typename Signals>
  XcosBlock(const sim::SessionOptions& options, Signals signals)
      : session(options, signals),
        inputs(std::size_t(session.inputCount())),
        outputs(std::size_t(session.outputCount())) {}
  sim::BlockSession session;
  std::vector<const std::int32_t*> inputs;
  std::vector<std::int32_t*> outputs;
};

XcosBlock*& sessionOf(scicos_block* block) {
  return *reinterpret_cast<XcosBlock**>(block->work);
}

// Every port int32, the outputs as wide as the inputs, which are as wide as each other; the
// block's signals, each with the block's fraction length, as wide as Xcos's. The module
// refuses a count of ports it does not have.
bool portsAreInt32(const scicos_block* block, int fl, sim::PortSignals& signals,
                   std::string& problem) {
  if (block->nin < 1) {
    problem = "the block needs an input";
    return false;
  }
  const int rows = block->insz[0];
  const int columns = block->insz[block->nin];
  for (int p = 0; p < block->nin; ++p) {
    if (block->insz[2 * block->nin + p] != kXcosInt32Type) {
      problem = "input " + std::to_string(p + 1) + " is not int32";
      return false;
    }
    if (block->insz[p] != rows || block->insz[block->nin + p] != columns) {
      problem = "the inputs differ in size";
      return false;
    }
  }
  for (int p = 0; p < block->nout; ++p) {
    if (block->outsz[2 * block->nout + p] != kXcosInt32Type) {
      problem = "output " + std::to_string(p + 1) + " is not int32";
      return false;
    }
    if (block->outsz[p] != rows || block->outsz[block->nout + p] != columns) {
      problem = "the outputs differ in size from the inputs";
      return false;
    }
  }
  signals.inputs.assign(std::size_t(block->nin), {fl, rows * columns});
  signals.outputs.assign(std::size_t(block->nout), {fl, rows * columns});
  return true;
}

void start(scicos_block* block) {
  sessionOf(block) = nullptr;
  BlockParameters parameters;
  if (!readParameters(block, parameters)) {
    reportError("brennoquax: the block's integer parameters are damaged; set the block again");
    return;
  }
  sim::PortSignals signals;
  std::string problem;
  if (!portsAreInt32(block, parameters.fractionLength, signals, problem)) {
    reportError("brennoquax: " + problem);
    return;
  }
  try {
    sessionOf(block) = new XcosBlock(sessionOptions(parameters.modulePath),
                                     [&signals](const sim::DeclaredPorts&) { return signals; });
  } catch (const std::exception& e) {
    reportError(e.what());
  }
}

void step(scicos_block* block) {
  XcosBlock* session = sessionOf(block);
  if (session == nullptr) return;
  for (std::size_t p = 0; p < session->inputs.size(); ++p)
    session->inputs[p] = static_cast<const std::int32_t*>(block->inptr[p]);
  for (std::size_t p = 0; p < session->outputs.size(); ++p)
    session->outputs[p] = static_cast<std::int32_t*>(block->outptr[p]);
  try {
    session->session.stepOn(session->inputs, session->outputs);
  } catch (const std::exception& e) {
    reportError(e.what());
  }
}

void finish(scicos_block* block) {
  delete sessionOf(block);
  sessionOf(block) = nullptr;
  sim::printCollectedWarnings();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void brennoquax_xcos(scicos_block* block, scicos_flag flag) {
  switch (flag) {
    case Initialization:
      start(block);
      break;
    case OutputUpdate:
      step(block);
      break;
    case Ending:
      finish(block);
      break;
    default:
      break;
  }
}

// Scilab's call() hands every argument over by address: the fraction length,
// the module's path (empty: beside this library) and a buffer of
// *answerSize bytes for the answer, which is empty when the module accepts
// the fraction length and its refusal otherwise, cut to fit.
__attribute__((visibility("default"))) void brennoquax_xcos_check(const int* fractionLength,
                                                                  const char* modulePath,
                                                                  const int* answerSize,
                                                                  char* answer) {
  std::string refusal;
  try {
    const int fl = *fractionLength;
    sim::BlockSession session(sessionOptions(modulePath), [fl](const sim::DeclaredPorts& ports) {
      return sim::PortSignals::alike(ports, {fl, 1});
    });
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  if (*answerSize > 0)
    std::snprintf(answer, static_cast<std::size_t>(*answerSize), "%s", refusal.c_str());
}

}  // extern "C"
