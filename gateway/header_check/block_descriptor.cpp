// Compiles the header alone: it must include everything it needs.
#include "gateway/block_descriptor.h"
