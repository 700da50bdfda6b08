// The Xcos block's computational function, called as Xcos's simulator calls
// it, on a module it names no port of: the sum block (tests/sum_block), two
// inputs and one output, settles on Xcos's int32 ports and runs on them; a
// module of other ports than Xcos's block has stops with the module's count.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include "scicos.h"
#include "scicos_block4.h"
}

namespace {

std::string gError;

}  // namespace

// Xcos's error routine, which the block's library finds in the process that loads it.
extern "C" void Coserror(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  gError = text;
}

namespace {

using ComputationalFunction = void (*)(scicos_block*, scicos_flag);

// One block of a diagram: `nin` int32 inputs and `nout` int32 outputs of `rows` x 1.
struct XcosBlock {
  XcosBlock(int nin, int nout, int rows, int fl, const std::string& module)
      : inputs(std::size_t(nin), std::vector<std::int32_t>(std::size_t(rows))),
        outputs(std::size_t(nout), std::vector<std::int32_t>(std::size_t(rows))) {
    for (int p = 0; p < nin; ++p) insz.push_back(rows);
    for (int p = 0; p < nin; ++p) insz.push_back(1);
    for (int p = 0; p < nin; ++p) insz.push_back(SCSINT32_N);
    for (int p = 0; p < nout; ++p) outsz.push_back(rows);
    for (int p = 0; p < nout; ++p) outsz.push_back(1);
    for (int p = 0; p < nout; ++p) outsz.push_back(SCSINT32_N);
    for (auto& v : inputs) inptr.push_back(v.data());
    for (auto& v : outputs) outptr.push_back(v.data());
    ipar = {fl, int(module.size())};
    for (char c : module) ipar.push_back(static_cast<unsigned char>(c));
    block.nin = nin;
    block.insz = insz.data();
    block.inptr = inptr.data();
    block.nout = nout;
    block.outsz = outsz.data();
    block.outptr = outptr.data();
    block.nipar = int(ipar.size());
    block.ipar = ipar.data();
    block.work = &work;
  }
  std::vector<std::vector<std::int32_t>> inputs, outputs;
  std::vector<int> insz, outsz, ipar;
  std::vector<void*> inptr, outptr;
  void* work = nullptr;
  scicos_block block{};
};

class XcosBlockFunction : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(BQX_XCOS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    function_ = reinterpret_cast<ComputationalFunction>(dlsym(library_, "brennoquax_xcos"));
    ASSERT_NE(function_, nullptr);
    gError.clear();
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }
  void* library_ = nullptr;
  ComputationalFunction function_ = nullptr;
};

TEST_F(XcosBlockFunction, RunsABlockOfAnyPortsOnXcossBuffers) {
  XcosBlock x(2, 1, 3, 16, BQX_SUM_MODULE);
  function_(&x.block, Initialization);
  ASSERT_EQ(gError, "");
  ASSERT_NE(x.work, nullptr);
  x.inputs[0] = {1, INT32_MAX, -7};
  x.inputs[1] = {2, 1, 7};
  function_(&x.block, OutputUpdate);
  EXPECT_EQ(x.outputs[0], (std::vector<std::int32_t>{3, INT32_MIN, 0}));
  // Xcos may hand other buffers at the next activation.
  std::vector<std::int32_t> moved(3);
  x.outptr[0] = moved.data();
  function_(&x.block, OutputUpdate);
  EXPECT_EQ(moved, (std::vector<std::int32_t>{3, INT32_MIN, 0}));
  function_(&x.block, Ending);
  EXPECT_EQ(x.work, nullptr);
  EXPECT_EQ(gError, "");
}

TEST_F(XcosBlockFunction, PortsTheModuleDoesNotDeclareStopTheSimulation) {
  XcosBlock x(3, 2, 1, 16, BQX_SUM_MODULE);
  function_(&x.block, Initialization);
  EXPECT_EQ(gError,
            "the host has signals for 3 inputs and 2 outputs; block 'xcos/bqx_sum_block' "
            "declares 2 and 1");
  EXPECT_EQ(x.work, nullptr);
  function_(&x.block, Ending);
}

}  // namespace
