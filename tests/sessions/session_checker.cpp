// A validator of the loaded module: thousands of seeded random host sessions
// (tests/sessions/session.h), each call's outcome held to the block's rules
// as tests/model writes them out.
//
//   session_checker --module PATH [--sessions N] [--seed S] [--instances 1|2]
//   session_checker --module PATH --replay SEED [--instances 1|2]   one, with its call log
// A failing session prints its seed and the replay command.
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/kiv/kiv_host.h"
#include "host/sim/module_loader.h"
#include "tests/sessions/allocation_counter.h"
#include "tests/sessions/random_numbers.h"
#include "tests/sessions/session.h"
#include "tests/sessions/session_stats.h"

namespace {

// The seed of the running session, for the crash handlers.
volatile std::uint64_t gCurrentSeed = 0;
// Set only after gCurrentSeed holds the session's seed, so a death outside a session, such as
// while loading the module, prints no seed.
volatile bool gInSession = false;

void printSeedOnDeath() {
  if (!gInSession) return;
  char text[128];
  const int n = std::snprintf(
      text, sizeof text, "\nsession_checker: died in session seed 0x%016llX (--replay 0x%016llX)\n",
      static_cast<unsigned long long>(gCurrentSeed), static_cast<unsigned long long>(gCurrentSeed));
  // The message takes 88 bytes, as both seeds are padded to 16 digits, the most 64 bits need.
  // snprintf returns the length it wanted, not the length it stored, so a text grown past 127
  // characters needs a larger buffer or this would read beyond it.
  if (n > 0) (void)!write(2, text, static_cast<unsigned>(n));
}
// Puts the default action back before raising the signal again, so the process still ends by that
// signal and its parent sees the real cause instead of a normal exit.
void onSignal(int signal) {
  printSeedOnDeath();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

int usage() {
  std::fprintf(stderr,
               "usage: session_checker --module PATH [--sessions N] [--seed S] [--replay SEED] "
               "[--instances 1|2]\n");
  return 2;
}

}  // namespace

// Weak, so the program also links without a sanitizer runtime; the address is then null, which
// main tests before calling.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

// Returns 0 when every session passes, 1 when setup or a session fails, and 2 for a bad command
// line. The first failing session ends the run.
int main(int argc, char** argv) {
  std::string modulePath;
  std::uint64_t sessionCount = 2000;
  std::uint64_t baseSeed = 0x5EEDB0C5u;
  bool replay = false;
  std::uint64_t replaySeed = 0;
  sessions::SessionOptions options;
  // Read before the arguments, so a --replay on the command line replaces this seed. Base 0
  // accepts the 0x form in which seeds are printed.
  if (const char* env = std::getenv("BQX_SESSION_REPLAY")) {
    replay = true;
    replaySeed = std::strtoull(env, nullptr, 0);
  }
  for (int i = 1; i < argc; ++i) {
    // An option given last without its value matches no branch below and ends in usage().
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--module") == 0 && hasValue) {
      modulePath = argv[++i];
    } else if (std::strcmp(argv[i], "--sessions") == 0 && hasValue) {
      sessionCount = std::strtoull(argv[++i], nullptr, 0);
    } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
      baseSeed = std::strtoull(argv[++i], nullptr, 0);
    } else if (std::strcmp(argv[i], "--replay") == 0 && hasValue) {
      replay = true;
      replaySeed = std::strtoull(argv[++i], nullptr, 0);
    } else if (std::strcmp(argv[i], "--instances") == 0 && hasValue) {
      // atoi yields 0 for text that is no number, which the check below turns away.
      options.instances = std::atoi(argv[++i]);
      if (options.instances != 1 && options.instances != 2) return usage();
    } else {
      return usage();
    }
  }
  if (modulePath.empty()) return usage();
  options.verbose = replay;

  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(&printSeedOnDeath);
  std::signal(SIGSEGV, onSignal);
  std::signal(SIGABRT, onSignal);
  std::signal(SIGFPE, onSignal);
  kivSetWarningEcho(0);

  sim::LoadedModule module;
  std::string error;
  if (!sim::loadModule(modulePath, module, error)) {
    std::fprintf(stderr, "session_checker: cannot load %s: %s\n", modulePath.c_str(),
                 error.c_str());
    return 1;
  }
  // The output step's zero says nothing unless the counter sees what the
  // module allocates: it must count here, and count an allocation.
  if (!allocations::watchModule(module.handle, error)) {
    std::fprintf(stderr, "session_checker: cannot count allocations: %s\n", error.c_str());
    return 1;
  }
  if (!allocations::selfTest(error)) {
    std::fprintf(stderr, "session_checker: %s\n", error.c_str());
    return 1;
  }

  sessions::Stats stats;
  const std::uint64_t count = replay ? 1 : sessionCount;
  for (std::uint64_t i = 0; i < count; ++i) {
    // A replayed seed is used as it stands, because the printed one has already been through
    // splitmix; mixing it again would run a different session.
    const std::uint64_t seed = replay ? replaySeed : sessions::splitmix(baseSeed + i);
    gCurrentSeed = seed;
    gInSession = true;
    if (replay)
      std::fprintf(stderr, "session seed 0x%016llX\n", static_cast<unsigned long long>(seed));
    // Declared outside the try block so that the handler can still read the call log.
    sessions::Session session(module, seed, stats, options);
    try {
      session.run();
    } catch (const sessions::Failure& failure) {
      const auto& log = session.log();
      std::fprintf(stderr, "session_checker: FAILED in session %llu, seed 0x%016llX\n  %s\n",
                   static_cast<unsigned long long>(i + 1), static_cast<unsigned long long>(seed),
                   failure.what.c_str());
      std::fprintf(stderr, "last calls:\n");
      // The size is compared first because the subtraction is unsigned: 45 entries start at 15,
      // while 12 start at 0 instead of wrapping round.
      for (std::size_t k = log.size() > 30 ? log.size() - 30 : 0; k < log.size(); ++k)
        std::fprintf(stderr, "  %s\n", log[k].c_str());
      std::fprintf(stderr, "replay: %s --module %s --instances %d --replay 0x%016llX\n", argv[0],
                   modulePath.c_str(), options.instances, static_cast<unsigned long long>(seed));
      return 1;
    }
    gInSession = false;
    ++stats.sessions;
  }
  // Each session refers to the module, and the last one was destroyed at the end of its loop pass.
  sim::unloadModule(module);
  stats.print(options.instances);
  return 0;
}
