// scs_m = brennoquax_link(scs_m, from, to): a regular link from output port
// from(2) of block from(1) to input port to(2) of block to(1).
function scs_m = brennoquax_link(scs_m, from, to)
    scs_m = brennoquax_wire(scs_m, from, to, [1, 1]);
endfunction
