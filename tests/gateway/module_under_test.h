// The two ways a test reaches kivFunction: linked into the test with the core,
// or in brennoquax.so loaded the way the host loads it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/sim/module_loader.h"

enum class EntryKind { linked, loaded };

// The module for the given kind; the loaded one is loaded once per process
// and aborts the test program when it cannot be loaded.
const sim::LoadedModule& moduleUnderTest(EntryKind kind);

// Names the instantiations of a test suite parameterized by EntryKind.
std::string entryTestName(const ::testing::TestParamInfo<EntryKind>& param);
