// How long one step of the block takes inside Xcos, beside a plain int32 gain
// block in its place and beside the same diagram with neither: the demo's
// diagram (a constant phasor, a rotating angle, three To Workspace sinks)
// simulated for N1 and N2 steps; the difference over N2 - N1 steps is one
// step's time without the compilation and start. Medians of 5 runs, at the
// widths 1 and 8.
//     scilab-cli -nb -quit -f BUILD/xcos/bench.sce
exec(get_absolute_file_path("bench.sce") + "loader.sce", -1);

function seconds = simulated(fl, width, steps, middle)
    scs_m = brennoquax_demo_diagram(fl, width, steps, middle);
    tic();
    Info = scicos_simulate(scs_m, list(), "nw");
    seconds = toc();
endfunction

fl = 24;
n1 = 20000;
n2 = 220000;
runs = 5;
middles = ["none", "gain", "brennoquax"];
mprintf("brennoquax in Xcos: ns per simulated step (the diagram''s %d-step time less its %d-step time,\n", n2, n1);
mprintf("over %d steps), medians of %d runs\n", n2 - n1, runs);
mprintf("%6s %14s %14s %14s %16s %16s\n", "width", "no block", "int32 gain", "brennoquax", "gain''s share", "brennoquax''s");
for width = [1, 8]
    perStep = zeros(1, 3);
    for m = 1:3
        samples = zeros(1, runs);
        for r = 1:runs
            samples(r) = (simulated(fl, width, n2, middles(m)) - simulated(fl, width, n1, middles(m))) / (n2 - n1);
        end
        perStep(m) = median(samples) * 1e9;
    end
    mprintf("%6d %14.0f %14.0f %14.0f %16.0f %16.0f\n", width, perStep(1), perStep(2), perStep(3), ..
    perStep(2) - perStep(1), perStep(3) - perStep(1));
end
mprintf("share: the step''s time less that of the diagram without either block\n");
