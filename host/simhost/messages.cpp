/*
 * Flushes stdout before writing an error, so the output keeps its order.
 */
#include "host/simhost/messages.h"

#include <cstdio>

namespace simhost {

void printError(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "simhost: %s\n", printable(message, true).c_str());
}

}  // namespace simhost
