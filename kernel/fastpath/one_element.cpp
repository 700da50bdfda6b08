// The C++ one-element calls (one_element.h), built with the steps of one_element_steps.h.
#include "kernel/fastpath/one_element.h"

#include "kernel/fastpath/one_element_steps.h"
#include "kernel/float_abi.h"

namespace bqx {

SinCos sinCosOnFastPath(std::int32_t x, std::int32_t q) noexcept {
  return one_element::sinCos(x, q);
}

AlphaBeta inverseParkElement(std::int32_t d, std::int32_t q, std::int32_t theta,
                             std::int32_t fl) noexcept {
  return one_element::inverseParkElement(d, q, theta, fl);
}

}  // namespace bqx
