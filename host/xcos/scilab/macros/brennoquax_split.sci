// [scs_m, n] = brennoquax_split(scs_m): a split of one signal into three; n is
// its index.
function [scs_m, n] = brennoquax_split(scs_m)
    [scs_m, n] = brennoquax_add(scs_m, SPLIT_f("define"));
endfunction
