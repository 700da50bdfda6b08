// Diagrams of pseudo-random int32 words into the block at widths 1 and 3 and
// fraction lengths 1, 24 and 29, 1000 steps each. Every input the block saw
// and every output it gave, recorded by To Workspace sinks, is written as
// raw words to BQX_XCOS_OUT/w<W>_fl<FL>.in.csv (d,q,theta) and .out.csv
// (alpha,beta), the formats of `simhost run`, for the comparison with it.
exec(getenv("BQX_XCOS_DIR") + "/loader.sce", -1);
out = getenv("BQX_XCOS_OUT");
steps = 1000;

// A generator of `width` words a step: x = 1/z (1664525 x + 1013904223), in
// int32 arithmetic that wraps, from the seeds `seeds`; its words go to
// input `port` of block `blk` and to the sink `name`.
function scs_m = random_words(scs_m, seeds, blk, port, name, steps)
    width = size(seeds, "*");
    [scs_m, memory] = brennoquax_add(scs_m, brennoquax_new_block("DOLLAR_m", ..
    [sci2exp(int32(seeds(:))); "0"]));
    scs_m = brennoquax_clock(scs_m, memory);
    [scs_m, gain] = brennoquax_add(scs_m, brennoquax_new_block("GAINBLK", ["int32(1664525)"; "0"]));
    [scs_m, step] = brennoquax_add(scs_m, brennoquax_new_block("CONST_m", ..
    "int32(1013904223 * ones(" + string(width) + ", 1))"));
    [scs_m, adder] = brennoquax_add(scs_m, brennoquax_new_block("SUMMATION", ["3"; "[1; 1]"; "0"]));
    [scs_m, split] = brennoquax_split(scs_m);
    [scs_m, sink] = brennoquax_sink(scs_m, name, steps);
    scs_m = brennoquax_link(scs_m, [memory, 1], [split, 1]);
    scs_m = brennoquax_link(scs_m, [split, 1], [gain, 1]);
    scs_m = brennoquax_link(scs_m, [gain, 1], [adder, 1]);
    scs_m = brennoquax_link(scs_m, [step, 1], [adder, 2]);
    scs_m = brennoquax_link(scs_m, [adder, 1], [memory, 1]);
    scs_m = brennoquax_link(scs_m, [split, 2], [blk, port]);
    scs_m = brennoquax_link(scs_m, [split, 3], [sink, 1]);
endfunction

// Rows of the words of a steps x width record, step by step, element by element.
function column = by_rows(record)
    column = matrix(double(record.values)', -1, 1);
endfunction

for width = [1, 3]
    for fl = [1, 24, 29]
        scs_m = brennoquax_diagram(steps);
        [scs_m, blk] = brennoquax_add(scs_m, brennoquax_new_block("BRENNOQUAX", [string(fl); ""]));
        base = 7919 * (width * 100 + fl);
        scs_m = random_words(scs_m, base + (1:width), blk, 1, "bqx_d", steps);
        scs_m = random_words(scs_m, base - (1:width) * 104729, blk, 2, "bqx_q", steps);
        scs_m = random_words(scs_m, -base + (1:width) * 15485863, blk, 3, "bqx_theta", steps);
        [scs_m, alphaSink] = brennoquax_sink(scs_m, "bqx_alpha", steps);
        [scs_m, betaSink] = brennoquax_sink(scs_m, "bqx_beta", steps);
        scs_m = brennoquax_link(scs_m, [blk, 1], [alphaSink, 1]);
        scs_m = brennoquax_link(scs_m, [blk, 2], [betaSink, 1]);
        Info = scicos_simulate(scs_m, list(), "nw");

        for record = list(bqx_d, bqx_q, bqx_theta, bqx_alpha, bqx_beta)
            if or(size(record.values) <> [steps, width]) | typeof(record.values) <> "int32" then
                error(msprintf("width %d, fl %d: a sink recorded %s %s, not %d x %d int32 words", ..
                width, fl, sci2exp(size(record.values)), typeof(record.values), steps, width));
            end
        end
        name = out + msprintf("/w%d_fl%d", width, fl);
        mputl(["d,q,theta"; msprintf("%d,%d,%d\n", [by_rows(bqx_d), by_rows(bqx_q), by_rows(bqx_theta)])], ..
        name + ".in.csv");
        mputl(["alpha,beta"; msprintf("%d,%d\n", [by_rows(bqx_alpha), by_rows(bqx_beta)])], ..
        name + ".out.csv");
        mprintf("width %d, fl %d: %d steps\n", width, fl, steps);
    end
end
