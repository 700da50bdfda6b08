// Diagrams of pseudo-random int32 words into the block, in one session:
// widths 1 and 3 at fraction lengths 1, 24 and 29, 1000 steps each; then the
// diagrams users build: two blocks of different fraction lengths in one
// diagram, a 2 x 3 matrix signal, alpha fed back into d through a 1/z, inputs
// on three clocks of different periods and offsets, and a diagram refused for
// its fraction length run again with a whole one. Every input a block saw and
// every output it gave, recorded by To Workspace sinks at every step, is
// written as raw words to BQX_XCOS_OUT/NAME.in.csv (d,q,theta) and
// NAME.out.csv (alpha,beta), the formats of `simhost run`, and the line
// "NAME FL WIDTH" to BQX_XCOS_OUT/runs.txt, for the comparison with it.
exec(getenv("BQX_XCOS_DIR") + "/loader.sce", -1);
exec(get_absolute_file_path("words.sce") + "diagram_tools.sci", -1);
out = getenv("BQX_XCOS_OUT");
steps = 1000;
runs = [];

// Writes one block's records for the comparison and names the run.
function runs = add_run(runs, name, fl, width, steps, d, q, theta, alpha, beta)
    check_records(list(d, q, theta, alpha, beta), steps, width, name);
    write_run(out + "/" + name, d, q, theta, alpha, beta);
    runs($ + 1) = msprintf("%s %d %d", name, fl, width);
    mprintf("%s: fl %d, width %d, %d steps\n", name, fl, width, steps);
endfunction

// A block of fraction length flText with random inputs of the size of the
// seed matrix `seeds`, its inputs and outputs recorded in the sinks
// bqx_<tag>d, q, t, a and b; `clocks` are the [period, offset] of d's, q's
// and theta's generators, one row each.
function scs_m = random_block(scs_m, flText, seeds, tag, steps, clocks)
    if argn(2) < 6 then
        clocks = [1 0; 1 0; 1 0];
    end
    [scs_m, blk] = brennoquax_add(scs_m, brennoquax_new_block("BRENNOQUAX", [flText; ""]));
    scs_m = random_words(scs_m, seeds, blk, 1, "bqx_" + tag + "d", steps, clocks(1, 1), clocks(1, 2));
    scs_m = random_words(scs_m, seeds * 31 - 104729, blk, 2, "bqx_" + tag + "q", steps, clocks(2, 1), clocks(2, 2));
    scs_m = random_words(scs_m, 15485863 - seeds * 7, blk, 3, "bqx_" + tag + "t", steps, clocks(3, 1), clocks(3, 2));
    [scs_m, alphaSink] = brennoquax_sink(scs_m, "bqx_" + tag + "a", steps);
    [scs_m, betaSink] = brennoquax_sink(scs_m, "bqx_" + tag + "b", steps);
    scs_m = brennoquax_link(scs_m, [blk, 1], [alphaSink, 1]);
    scs_m = brennoquax_link(scs_m, [blk, 2], [betaSink, 1]);
endfunction

function runs = add_block_run(runs, name, tag, fl, width, steps)
    execstr("records = list(" + strcat("bqx_" + tag + ["d" "q" "t" "a" "b"], ", ") + ");");
    runs = add_run(runs, name, fl, width, steps, records(1), records(2), records(3), ..
    records(4), records(5));
endfunction

for width = [1, 3]
    for fl = [1, 24, 29]
        scs_m = brennoquax_diagram(steps);
        [scs_m, blk] = brennoquax_add(scs_m, brennoquax_new_block("BRENNOQUAX", [string(fl); ""]));
        base = 7919 * (width * 100 + fl);
        scs_m = random_words(scs_m, (base + (1:width))', blk, 1, "bqx_d", steps);
        scs_m = random_words(scs_m, (base - (1:width) * 104729)', blk, 2, "bqx_q", steps);
        scs_m = random_words(scs_m, (-base + (1:width) * 15485863)', blk, 3, "bqx_theta", steps);
        [scs_m, alphaSink] = brennoquax_sink(scs_m, "bqx_alpha", steps);
        [scs_m, betaSink] = brennoquax_sink(scs_m, "bqx_beta", steps);
        scs_m = brennoquax_link(scs_m, [blk, 1], [alphaSink, 1]);
        scs_m = brennoquax_link(scs_m, [blk, 2], [betaSink, 1]);
        Info = scicos_simulate(scs_m, list(), "nw");

        runs = add_run(runs, msprintf("w%d_fl%d", width, fl), fl, width, steps, ..
        bqx_d, bqx_q, bqx_theta, bqx_alpha, bqx_beta);
    end
end

steps = 200;

// Two blocks of different fraction lengths in one diagram.
scs_m = brennoquax_diagram(steps);
scs_m = random_block(scs_m, "12", [11; 12; 13; 14], "x", steps);
scs_m = random_block(scs_m, "28", [21; 22; 23; 24], "y", steps);
Info = scicos_simulate(scs_m, list(), "nw");
runs = add_block_run(runs, "two_blocks_fl12", "x", 12, 4, steps);
runs = add_block_run(runs, "two_blocks_fl28", "y", 28, 4, steps);

// A 2 x 3 matrix signal: six elements a step, in the matrix's memory order.
scs_m = brennoquax_diagram(steps);
scs_m = random_block(scs_m, "20", [1 2 3; 4 5 6] * 977, "m", steps);
Info = scicos_simulate(scs_m, list(), "nw");
runs = add_block_run(runs, "matrix_2x3", "m", 20, 6, steps);

// Alpha fed back into d through a 1/z: d(k) = alpha(k - 1), d(0) the 1/z's start.
scs_m = brennoquax_diagram(steps);
[scs_m, blk] = brennoquax_add(scs_m, brennoquax_new_block("BRENNOQUAX", ["24"; ""]));
scs_m = random_words(scs_m, [5; 6], blk, 2, "bqx_lq", steps);
scs_m = random_words(scs_m, [7; 8], blk, 3, "bqx_lt", steps);
[scs_m, delay] = brennoquax_add(scs_m, brennoquax_new_block("DOLLAR_m", ["int32([3; -5] * 2^21)"; "0"]));
scs_m = brennoquax_clock(scs_m, delay);
[scs_m, dSplit] = brennoquax_split(scs_m);
[scs_m, aSplit] = brennoquax_split(scs_m);
[scs_m, dSink] = brennoquax_sink(scs_m, "bqx_ld", steps);
[scs_m, aSink] = brennoquax_sink(scs_m, "bqx_la", steps);
[scs_m, bSink] = brennoquax_sink(scs_m, "bqx_lb", steps);
scs_m = brennoquax_link(scs_m, [delay, 1], [dSplit, 1]);
scs_m = brennoquax_link(scs_m, [dSplit, 1], [blk, 1]);
scs_m = brennoquax_link(scs_m, [dSplit, 2], [dSink, 1]);
scs_m = brennoquax_link(scs_m, [blk, 1], [aSplit, 1]);
scs_m = brennoquax_link(scs_m, [aSplit, 1], [delay, 1]);
scs_m = brennoquax_link(scs_m, [aSplit, 2], [aSink, 1]);
scs_m = brennoquax_link(scs_m, [blk, 2], [bSink, 1]);
Info = scicos_simulate(scs_m, list(), "nw");
fedBack = by_steps(bqx_ld);
alphaWords = by_steps(bqx_la);
if or(fedBack(:, 2:$) <> alphaWords(:, 1:$-1)) | or(fedBack(:, 1) <> [3; -5] * 2^21) then
    error("the 1/z loop: d is not alpha of the step before");
end
runs = add_run(runs, "loop_through_1_over_z", 24, 2, steps, bqx_ld, bqx_lq, bqx_lt, bqx_la, bqx_lb);

// d, q and theta new on three clocks (periods 1, 2 and 3, offsets 0, 0.5 and
// 0.25): the block runs whenever one of them changes, so that what the sinks
// see at each step is always the block's answer to the inputs of that moment.
scs_m = brennoquax_diagram(steps);
scs_m = random_block(scs_m, "16", [31; 32; 33], "c", steps, [1 0; 2 0.5; 3 0.25]);
Info = scicos_simulate(scs_m, list(), "nw");
runs = add_block_run(runs, "three_clocks", "c", 16, 3, steps);

// Refused for its fraction length, then the same diagram with a whole one, in
// the same session.
scs_m = brennoquax_diagram(steps);
scs_m = random_block(scs_m, "16.5", [41; 42], "r", steps);
if execstr("Info = scicos_simulate(scs_m, list(), ""nw"");", "errcatch") == 0 then
    error("fraction length 16.5: the simulation ran");
end
refusal = strcat(lasterror(), " ");
if strindex(refusal, "brennoquax: the fraction length ""16.5"" is 16.5") == [] then
    error("fraction length 16.5 stopped the simulation with: " + refusal);
end
scs_m = brennoquax_diagram(steps);
scs_m = random_block(scs_m, "16", [41; 42], "r", steps);
Info = scicos_simulate(scs_m, list(), "nw");
runs = add_block_run(runs, "rerun_after_refusal", "r", 16, 2, steps);

mputl(runs, out + "/runs.txt");
