// [scs_m, n] = brennoquax_sink(scs_m, name, steps): a To Workspace sink for
// `steps` steps that stores its input in the variable `name`, clocked at every
// step (period 1); n is its index.
function [scs_m, n] = brennoquax_sink(scs_m, name, steps)
    [scs_m, n] = brennoquax_add(scs_m, brennoquax_new_block("TOWS_c", ..
    [string(steps); name; "0"]));
    scs_m = brennoquax_clock(scs_m, n);
endfunction
