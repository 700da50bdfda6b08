// [scs_m, n] = brennoquax_add(scs_m, blk): adds a block to the diagram; n is
// its index, for the links.
function [scs_m, n] = brennoquax_add(scs_m, blk)
    scs_m.objs($ + 1) = blk;
    n = size(scs_m.objs);
endfunction
