// What the Xcos tests' diagrams share, on top of the toolbox's functions:
// pseudo-random int32 inputs and the records written for `simhost run`.

// A generator of words of the size of `seeds` (a column or a matrix), new at
// every tick of a clock of `period` (default 1): x = 1/z (1664525 x +
// 1013904223), in int32 arithmetic that wraps, from the seeds; its words go
// to input `port` of block `blk` and to the sink `name`, which records every
// step (period 1).
function scs_m = random_words(scs_m, seeds, blk, port, name, steps, period, offset)
    if argn(2) < 7 then
        period = 1;
        offset = 0;
    end
    [scs_m, memory] = brennoquax_add(scs_m, brennoquax_new_block("DOLLAR_m", ..
    [sci2exp(int32(seeds)); "0"]));
    scs_m = brennoquax_clock(scs_m, memory, period, offset);
    [scs_m, gain] = brennoquax_add(scs_m, brennoquax_new_block("GAINBLK", ["int32(1664525)"; "0"]));
    [scs_m, step] = brennoquax_add(scs_m, brennoquax_new_block("CONST_m", ..
    "int32(1013904223 * ones(" + strcat(string(size(seeds)), ", ") + "))"));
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

// A To Workspace record's words, one column a step, each in the order of the
// signal's memory (a matrix column by column), the order in which the block
// hands them to the module. A sink keeps a vector signal as one row a step,
// a matrix signal as rows x columns x steps.
function words = by_steps(record)
    values = double(record.values);
    if ndims(values) == 3 then
        words = matrix(values, -1, size(values, 3));
    else
        words = values';
    end
endfunction

// The words of a record as one column, step by step.
function column = by_rows(record)
    column = matrix(by_steps(record), -1, 1);
endfunction

// Checks that every record holds `steps` steps of `width` int32 words.
function check_records(records, steps, width, what)
    for record = records
        if or(size(by_steps(record)) <> [width, steps]) | typeof(record.values) <> "int32" then
            error(msprintf("%s: a sink recorded %s %s, not %d steps of %d int32 words", ..
            what, sci2exp(size(record.values)), typeof(record.values), steps, width));
        end
    end
endfunction

// Writes the inputs d, q, theta and the outputs alpha, beta of one block as
// raw words to BASE.in.csv and BASE.out.csv, the formats of `simhost run`.
function write_run(base, d, q, theta, alpha, beta)
    mputl(["d,q,theta"; msprintf("%d,%d,%d\n", [by_rows(d), by_rows(q), by_rows(theta)])], ..
    base + ".in.csv");
    mputl(["alpha,beta"; msprintf("%d,%d\n", [by_rows(alpha), by_rows(beta)])], ..
    base + ".out.csv");
endfunction
