// Compiles the header alone: it must include everything it needs.
#include "gateway/method_flags.h"
