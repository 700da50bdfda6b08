// scs_m = brennoquax_event_link(scs_m, from, to): an event link from event
// output from(2) of block from(1) to event input to(2) of block to(1).
function scs_m = brennoquax_event_link(scs_m, from, to)
    scs_m = brennoquax_wire(scs_m, from, to, [5, -1]);
endfunction
