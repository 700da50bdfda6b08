/*
 * Cuts a broadcast call into contiguous pieces for an element loop. runBroadcast gets the strides
 * and the trailing run from planFor, allocates repeat buffers only if the plan has a repeated
 * input, and passes both to runPlan, which steps through the axes before the run like an odometer.
 * The outputs are contiguous, so their position is the running element count, while each input
 * keeps its own offset.
 */
#include "python/broadcast_loop.h"

#include <algorithm>

namespace bqx_python {

namespace {

// Words per call where an input repeats one value (its buffer), and the most per call where
// none does (the kernel counts in int32).
constexpr npy_intp kRepeatPiece = 2048;
// 2^30 fits an int32, so the narrowing of count in runPlan loses nothing.
constexpr npy_intp kLongestPiece = npy_intp{1} << 30;

// How an input lies along the run of trailing axes that goes to the loop in one call.
enum class Along { unknown, outputs, repeated };

struct Plan {
  int runFrom = 0;                                 // the run is axes runFrom..ndim-1
  npy_intp run = 1;                                // its elements
  npy_intp strides[kMaxInputs][NPY_MAXDIMS] = {};  // in elements, 0 where broadcast
  Along along[kMaxInputs] = {};
};

// Walks the axes from the last, growing the run while every input keeps one layout. For shape
// (2,3,4) with inputs (2,3,4) and (4), the strides are 12,4,1 and 0,0,1. Axis 2 suits both, but on
// axis 1 the second input turns from outputs to repeated, so the run is axis 2 alone: 4 elements,
// 6 rounds in runPlan.
Plan planFor(const WordOperand* ins, int inputCount, const Shape& shape) {
  Plan plan;
  for (int i = 0; i < inputCount; ++i) {
    npy_intp stride = 1;
    for (int k = shape.ndim - 1; k >= 0; --k) {
      // Shapes align at their last axis; a negative axis is a leading one the input lacks and
      // counts as length 1.
      const int axis = k - (shape.ndim - ins[i].ndim);
      const npy_intp dim = axis < 0 ? 1 : ins[i].dims[axis];
      plan.strides[i][k] = dim == 1 ? 0 : stride;
      stride *= dim;
    }
  }
  plan.runFrom = shape.ndim;
  npy_intp outStride = 1;
  for (int k = shape.ndim - 1; k >= 0; --k) {
    // An axis of length 1 has stride 0 in every input and would pass for a repeated one, so it
    // joins the run without a vote.
    if (shape.dims[k] != 1) {
      Along along[kMaxInputs];
      bool fits = true;
      for (int i = 0; i < inputCount && fits; ++i) {
        const Along here = plan.strides[i][k] == 0           ? Along::repeated
                           : plan.strides[i][k] == outStride ? Along::outputs
                                                             : Along::unknown;
        fits = here != Along::unknown && (plan.along[i] == Along::unknown || plan.along[i] == here);
        along[i] = here;
      }
      if (!fits) break;
      // Stored only once all inputs agree, so an axis that ends the run leaves the layouts of the
      // axes already in it untouched.
      std::copy(along, along + inputCount, plan.along);
    }
    outStride *= shape.dims[k];
    plan.runFrom = k;
  }
  plan.run = outStride;
  for (int i = 0; i < inputCount; ++i) {
    // Still unknown only if every axis has length 1; the run is then one element, which a filled
    // buffer serves.
    if (plan.along[i] == Along::unknown) plan.along[i] = Along::repeated;
  }
  return plan;
}

struct Run {
  ElementLoop loop;
  const WordOperand* ins;
  int inputCount;
  std::int32_t* outs[kMaxOutputs];
  int outputCount;
  const Shape& shape;
  std::int32_t fl;
  std::int32_t* buffers;  // kRepeatPiece words per input, or null when no input repeats
};

void runPlan(const Run& r, const Plan& plan) {
  const npy_intp total = r.shape.size();
  const bool repeats = std::any_of(plan.along, plan.along + r.inputCount,
                                   [](Along a) { return a == Along::repeated; });
  // A repeated input has only kRepeatPiece words to point at, so a run of 5000 goes out as 2048,
  // 2048 and 904.
  const npy_intp piece = repeats ? kRepeatPiece : kLongestPiece;
  npy_intp index[NPY_MAXDIMS] = {};
  npy_intp offsets[kMaxInputs] = {};
  bool filled[kMaxInputs] = {};
  std::int32_t filledWith[kMaxInputs] = {};
  for (npy_intp start = 0; start < total; start += plan.run) {
    const std::int32_t* in[kMaxInputs] = {};
    for (int i = 0; i < r.inputCount; ++i) {
      const std::int32_t* at = r.ins[i].data + offsets[i];
      if (plan.along[i] == Along::outputs) {
        in[i] = at;
        continue;
      }
      std::int32_t* buffer = r.buffers + i * kRepeatPiece;
      // A buffer survives from one run to the next and is refilled only when the value changes.
      // Its filled length is the same for every run, and the loop must leave its inputs
      // unmodified.
      if (!filled[i] || filledWith[i] != *at) {
        std::fill(buffer, buffer + std::min(piece, plan.run), *at);
        filled[i] = true;
        filledWith[i] = *at;
      }
      in[i] = buffer;
    }
    for (npy_intp done = 0; done < plan.run; done += piece) {
      const auto count = static_cast<std::int32_t>(std::min(piece, plan.run - done));
      const std::int32_t* pieceIn[kMaxInputs] = {};
      std::int32_t* pieceOut[kMaxOutputs] = {};
      for (int i = 0; i < r.inputCount; ++i)
        pieceIn[i] = plan.along[i] == Along::outputs ? in[i] + done : in[i];
      for (int j = 0; j < r.outputCount; ++j) pieceOut[j] = r.outs[j] + start + done;
      r.loop(pieceIn, pieceOut, count, r.fl);
    }
    // The next index over the axes before the run, and each input's offset there.
    for (int k = plan.runFrom - 1; k >= 0; --k) {
      for (int i = 0; i < r.inputCount; ++i) offsets[i] += plan.strides[i][k];
      if (++index[k] < r.shape.dims[k]) break;
      // index[k] equals the axis length here, so this takes back all the steps along the axis
      // before the carry moves to the axis to its left.
      for (int i = 0; i < r.inputCount; ++i) offsets[i] -= plan.strides[i][k] * index[k];
      index[k] = 0;
    }
  }
}

}  // namespace

bool runBroadcast(ElementLoop loop, const WordOperand* ins, int inputCount,
                  PyArrayObject* const* outs, int outputCount, const Shape& shape,
                  std::int32_t fl) {
  const npy_intp total = shape.size();
  if (total == 0) return true;
  const Plan plan = planFor(ins, inputCount, shape);
  std::int32_t* buffers = nullptr;
  if (std::any_of(plan.along, plan.along + inputCount,
                  [](Along a) { return a == Along::repeated; })) {
    // Sized for kMaxInputs, so input i finds its part at i * kRepeatPiece whichever inputs repeat.
    buffers =
        static_cast<std::int32_t*>(PyMem_Malloc(sizeof(std::int32_t) * kRepeatPiece * kMaxInputs));
    if (buffers == nullptr) {
      PyErr_NoMemory();
      return false;
    }
  }
  Run r{loop, ins, inputCount, {}, outputCount, shape, fl, buffers};
  for (int j = 0; j < outputCount; ++j)
    r.outs[j] = static_cast<std::int32_t*>(PyArray_DATA(outs[j]));
  if (total >= kReleaseLockFrom) {
    // The allocation and the PyArray_DATA calls come before the lock is released, and PyMem_Free
    // after it is retaken, since Python's allocator needs the lock.
    PyThreadState* thread = PyEval_SaveThread();
    runPlan(r, plan);
    PyEval_RestoreThread(thread);
  } else {
    runPlan(r, plan);
  }
  PyMem_Free(buffers);
  return true;
}

}  // namespace bqx_python
