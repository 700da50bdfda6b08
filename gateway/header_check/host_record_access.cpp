// Compiles the header alone: it must include everything it needs.
#include "gateway/host_record_access.h"
