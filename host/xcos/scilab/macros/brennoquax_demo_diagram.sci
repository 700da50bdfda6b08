// The demo's diagram: a phasor d = 0.5, q = -0.25 (constants) and a rotating
// angle into the block, alpha and beta into the workspace variables
// "bqx_alpha" and "bqx_beta", the angle into "bqx_theta"; `steps` steps of `width`
// elements, every port Q(fl).
//
// The angle is an int32 accumulator: element k starts k/width revolution
// ahead and every step adds round(2^fl / 12), a twelfth of a revolution
// (30 degrees), so that 24 steps make two revolutions; the word wraps at a
// whole number of revolutions. theta = 1/z (theta + step).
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

    // The accumulator: 1/z, its output split to the block, the sink and the adder.
    [scs_m, memory] = brennoquax_add(scs_m, brennoquax_new_block("DOLLAR_m", ..
    ["int32(round((0:" + string(width - 1) + ")'' / " + string(width) + " * 2^" + string(fl) + "))"; "0"]));
    scs_m = brennoquax_clock(scs_m, memory);
    [scs_m, increment] = brennoquax_add(scs_m, brennoquax_new_block("CONST_m", ..
    "int32(round(2^" + string(fl) + " / 12) * " + column + ")"));
    [scs_m, adder] = brennoquax_add(scs_m, brennoquax_new_block("SUMMATION", ["3"; "[1; 1]"; "0"]));
    [scs_m, split] = brennoquax_split(scs_m);
    scs_m = brennoquax_link(scs_m, [memory, 1], [split, 1]);
    scs_m = brennoquax_link(scs_m, [split, 1], [adder, 1]);
    scs_m = brennoquax_link(scs_m, [increment, 1], [adder, 2]);
    scs_m = brennoquax_link(scs_m, [adder, 1], [memory, 1]);
    [scs_m, thetaSink] = brennoquax_sink(scs_m, "bqx_theta", steps);
    scs_m = brennoquax_link(scs_m, [split, 2], [thetaSink, 1]);

    [scs_m, alphaSink] = brennoquax_sink(scs_m, "bqx_alpha", steps);
    [scs_m, betaSink] = brennoquax_sink(scs_m, "bqx_beta", steps);
    select middle
    case "brennoquax" then
        [scs_m, blk] = brennoquax_add(scs_m, brennoquax_new_block("BRENNOQUAX", [string(fl); ""]));
        scs_m = brennoquax_link(scs_m, [d, 1], [blk, 1]);
        scs_m = brennoquax_link(scs_m, [q, 1], [blk, 2]);
        scs_m = brennoquax_link(scs_m, [split, 3], [blk, 3]);
        scs_m = brennoquax_link(scs_m, [blk, 1], [alphaSink, 1]);
        scs_m = brennoquax_link(scs_m, [blk, 2], [betaSink, 1]);
    case "gain" then
        [scs_m, gain] = brennoquax_add(scs_m, brennoquax_new_block("GAINBLK", ["int32(1)"; "0"]));
        scs_m = brennoquax_link(scs_m, [split, 3], [gain, 1]);
        scs_m = brennoquax_link(scs_m, [gain, 1], [alphaSink, 1]);
        scs_m = brennoquax_link(scs_m, [d, 1], [betaSink, 1]);
    else
        scs_m = brennoquax_link(scs_m, [split, 3], [alphaSink, 1]);
        scs_m = brennoquax_link(scs_m, [d, 1], [betaSink, 1]);
    end
endfunction
