// How long one step of the block takes inside Xcos, beside a plain int32 gain
// block in its place and beside the same diagram with neither: the demo's
// diagram (a constant phasor, a rotating angle, three To Workspace sinks)
// simulated for N1 and N2 steps; the difference of the processor times over
// N2 - N1 steps is one step's time without the compilation and start. The
// fastest of 7 runs of each (the least disturbed by a busy machine), at the
// widths 1 and 8; about 20 s.
//     scilab-cli -nb -quit -f TOOLBOX/demos/bench.sce
exec(get_absolute_file_path("bench.sce") + "../loader.sce", -1);

function seconds = simulated(fl, width, steps, middle)
    scs_m = brennoquax_demo_diagram(fl, width, steps, middle);
    // Processor time of Scilab's process: a busy machine that takes the
    // processor away now and then does not count.
    timer();
    Info = scicos_simulate(scs_m, list(), "nw");
    seconds = timer();
endfunction

fl = 24;
n1 = 100000;
n2 = 600000;
runs = 7;
middles = ["none", "gain", "brennoquax"];
mprintf("brennoquax in Xcos: processor time per simulated step in ns: the diagram''s %d-step time\n", n2);
mprintf("less its %d-step time, over %d steps; the fastest of %d runs, the diagrams taking turns\n", n1, n2 - n1, runs);
mprintf("%6s %14s %14s %14s %16s %16s\n", "width", "no block", "int32 gain", "brennoquax", "gain''s share", "brennoquax''s");
for width = [1, 8]
    short = %inf * ones(1, 3);
    long = %inf * ones(1, 3);
    for r = 1:runs
        for m = 1:3
            short(m) = min(short(m), simulated(fl, width, n1, middles(m)));
            long(m) = min(long(m), simulated(fl, width, n2, middles(m)));
        end
    end
    perStep = (long - short) / (n2 - n1) * 1e9;
    mprintf("%6d %14.0f %14.0f %14.0f %16.0f %16.0f\n", width, perStep(1), perStep(2), perStep(3), ..
    perStep(2) - perStep(1), perStep(3) - perStep(1));
end
mprintf("share: the step''s time less that of the diagram without either block\n");
