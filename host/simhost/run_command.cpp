// `simhost run`: the user's signals through the block, CSV in and out.
#include <cstdio>
#include <string>

#include "host/simhost/commands.h"
#include "host/simhost/output_file.h"
#include "host/simhost/progress.h"
#include "host/simhost/run_observer.h"
#include "host/simhost/signal_csv.h"

namespace simhost {

int runCommand(const SessionOptions& session, const RunOptions& options) {
  const CellFormat format = options.real ? CellFormat::real : CellFormat::raw;
  const std::string source = options.input == "-" ? "<stdin>" : options.input;
  RunObservers observers(options);
  const std::string text = readWholeInput(options.input);
  const InputSignals in =
      parseInputCsv(text, source, format, options.fractionLength, options.width);
  if (in.saturatedCells > 0) {
    std::fprintf(stderr,
                 "simhost: %lld of %zu input values lay outside the range of Q%d and were "
                 "saturated (the first at %s)\n",
                 static_cast<long long>(in.saturatedCells), 3 * in.d.size(), options.fractionLength,
                 in.firstSaturated.c_str());
  }

  const std::size_t count = in.d.size();
  std::vector<std::int32_t> alpha(count), beta(count);
  BlockSession block(session, options.fractionLength, options.width);
  Progress progress("rows", count);
  const std::size_t width = static_cast<std::size_t>(options.width);
  // Steps are run in batches so that progress costs nothing per step.
  const std::size_t batch = std::max<std::size_t>(width, (std::size_t{1} << 16) / width * width);
  for (std::size_t i = 0; i < count; i += batch) {
    const std::size_t n = std::min(batch, count - i);
    block.run(&in.d[i], &in.q[i], &in.theta[i], &alpha[i], &beta[i], n);
    observers.observe(
        {&in.d[i], &in.q[i], &in.theta[i], &alpha[i], &beta[i], n, options.fractionLength});
    progress.update(i + n);
  }
  progress.finish();

  std::string out;
  appendOutputCsv(out, alpha, beta, format, options.fractionLength);
  writeFileAtomically(options.output, out);
  return observers.finish();
}

}  // namespace simhost
