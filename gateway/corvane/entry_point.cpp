#include "gateway/corvane/entry_point.h"

#include <type_traits>

#include "gateway/corvane/call_layout.h"
#include "gateway/corvane/dispatch.h"
#include "gateway/corvane/flag_conversion.h"
#include "gateway/corvane/initialization_call.h"
#include "gateway/host_api.h"

static_assert(std::is_same_v<decltype(&kivFunction), KivFunctionFn>);

extern "C" void HOST_CALL kivFunction(std::int32_t nlhs, vyArray** plhs, std::int32_t nrhs,
                                      const vyArray** prhs) {
  if (nlhs >= 0) {
    processInitializationCall(nlhs, plhs, nrhs, prhs);
    return;
  }
  auto* block = reinterpret_cast<BlockInstance*>(plhs[call_layout::kInstance]);
  dispatchMethodCall(block, flagFromDouble(vyGetPr(prhs[call_layout::kFlag])[0]));
}
