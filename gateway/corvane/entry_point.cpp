/*
 * Splits the host's single entry into its two kinds of call by the sign of the left-hand count.
 */
#include "gateway/corvane/entry_point.h"

#include "gateway/call_layout.h"
#include "gateway/corvane/dispatch.h"
#include "gateway/corvane/flag_conversion.h"
#include "gateway/corvane/initialization_call.h"
#include "gateway/host_api.h"

void serveCall(const BlockDescriptor& descriptor, std::int32_t nlhs, vyArray** plhs,
               std::int32_t nrhs, const vyArray** prhs) {
  if (nlhs >= 0) {
    processInitializationCall(descriptor, nlhs, plhs, nrhs, prhs);
    return;
  }
  // The element is typed as an array but holds the instance's address, so it is cast.
  auto* block = reinterpret_cast<BlockInstance*>(plhs[call_layout::kInstance]);
  dispatchMethodCall(descriptor, block, flagFromDouble(vyGetPr(prhs[call_layout::kFlag])[0]));
}
