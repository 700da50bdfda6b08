// Compiles the header alone: it must include everything it needs.
#include "gateway/calling_convention.h"
