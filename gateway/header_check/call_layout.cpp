// Compiles the header alone: it must include everything it needs.
#include "gateway/call_layout.h"
