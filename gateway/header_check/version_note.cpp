// Compiles the header alone: it must include everything it needs.
#include "gateway/version_note.h"
