// The demo's diagram: a phasor d = 0.5, q = -0.25 (constants) and a rotating
// angle into the block, alpha and beta into the workspace variables
// "bqx_alpha" and "bqx_beta", the angle into "bqx_theta"; `steps` steps of `width`
// elements, every port Q(fl).
//
// The angle turns by a twelfth of a revolution (30 degrees) a step, so that
// 24 steps make two revolutions; element k runs k/width revolution ahead.
// Each word is rounded from the exact angle, as simhost demo's are, and the
// counter repeats every revolution, so a run of any length stays exact.
//
// For timing the block against Xcos's own: middle = "gain" puts an int32
// gain of 1 in the block's place, from the angle to "bqx_alpha" (d goes to
// "bqx_beta"), and "none" wires the angle to "bqx_alpha" directly.
function scs_m = brennoquax_demo_diagram(fl, width, steps, middle)
    if argn(2) < 4 then
        middle = "brennoquax";
    end
    column = "ones(" + string(width) + ", 1)";
    scs_m = brennoquax_diagram(steps);

    [scs_m, d] = brennoquax_add(scs_m, brennoquax_new_block("CONST_m", ..
    "int32(round(0.5 * 2^" + string(fl) + ") * " + column + ")"));
    if middle == "brennoquax" then
        [scs_m, q] = brennoquax_add(scs_m, brennoquax_new_block("CONST_m", ..
        "int32(round(-0.25 * 2^" + string(fl) + ") * " + column + ")"));
    end

    // The angle: a counter of the steps modulo 12 times 2^fl/12 (30 degrees),
    // plus element k's k/width revolution, rounded to the nearest word (the
    // conversion to int32 truncates: + 0.5 first, the sum being positive).
    [scs_m, counter] = brennoquax_add(scs_m, brennoquax_new_block("Modulo_Count", ["0"; "12"]));
    scs_m = brennoquax_clock(scs_m, counter);
    [scs_m, turn] = brennoquax_add(scs_m, brennoquax_new_block("GAINBLK", ..
    ["2^" + string(fl) + " / 12 * " + column; "0"]));
    [scs_m, ahead] = brennoquax_add(scs_m, brennoquax_new_block("CONST_m", ..
    "(0:" + string(width - 1) + ")'' / " + string(width) + " * 2^" + string(fl) + " + 0.5"));
    [scs_m, adder] = brennoquax_add(scs_m, brennoquax_new_block("SUMMATION", ["1"; "[1; 1]"; "0"]));
    [scs_m, toWord] = brennoquax_add(scs_m, brennoquax_new_block("CONVERT", ["1"; "3"; "0"]));
    [scs_m, split] = brennoquax_split(scs_m);
    scs_m = brennoquax_link(scs_m, [counter, 1], [turn, 1]);
    scs_m = brennoquax_link(scs_m, [turn, 1], [adder, 1]);
    scs_m = brennoquax_link(scs_m, [ahead, 1], [adder, 2]);
    scs_m = brennoquax_link(scs_m, [adder, 1], [toWord, 1]);
    scs_m = brennoquax_link(scs_m, [toWord, 1], [split, 1]);
    [scs_m, thetaSink] = brennoquax_sink(scs_m, "bqx_theta", steps);
    scs_m = brennoquax_link(scs_m, [split, 1], [thetaSink, 1]);

    [scs_m, alphaSink] = brennoquax_sink(scs_m, "bqx_alpha", steps);
    [scs_m, betaSink] = brennoquax_sink(scs_m, "bqx_beta", steps);
    select middle
    case "brennoquax" then
        [scs_m, blk] = brennoquax_add(scs_m, brennoquax_new_block("BRENNOQUAX", [string(fl); ""]));
        scs_m = brennoquax_link(scs_m, [d, 1], [blk, 1]);
        scs_m = brennoquax_link(scs_m, [q, 1], [blk, 2]);
        scs_m = brennoquax_link(scs_m, [split, 2], [blk, 3]);
        scs_m = brennoquax_link(scs_m, [blk, 1], [alphaSink, 1]);
        scs_m = brennoquax_link(scs_m, [blk, 2], [betaSink, 1]);
    case "gain" then
        [scs_m, gain] = brennoquax_add(scs_m, brennoquax_new_block("GAINBLK", ["int32(1)"; "0"]));
        scs_m = brennoquax_link(scs_m, [split, 2], [gain, 1]);
        scs_m = brennoquax_link(scs_m, [gain, 1], [alphaSink, 1]);
        scs_m = brennoquax_link(scs_m, [d, 1], [betaSink, 1]);
    else
        scs_m = brennoquax_link(scs_m, [split, 2], [alphaSink, 1]);
        scs_m = brennoquax_link(scs_m, [d, 1], [betaSink, 1]);
    end
endfunction
