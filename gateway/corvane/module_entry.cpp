// kivFunction for one block: built into each module (bqx_add_block_module) with
// BQX_BLOCK_HEADER naming the header that declares the block's descriptor and
// BQX_BLOCK_DESCRIPTOR naming the descriptor.
#include <type_traits>

#include "gateway/corvane/entry_point.h"
#include BQX_BLOCK_HEADER

static_assert(std::is_same_v<decltype(&kivFunction), KivFunctionFn>);

extern "C" void HOST_CALL kivFunction(std::int32_t nlhs, vyArray** plhs, std::int32_t nrhs,
                                      const vyArray** prhs) {
  serveCall(BQX_BLOCK_DESCRIPTOR, nlhs, plhs, nrhs, prhs);
}
