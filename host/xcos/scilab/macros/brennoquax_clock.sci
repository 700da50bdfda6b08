// scs_m = brennoquax_clock(scs_m, n [, period [, offset]]): a sample clock
// (Xcos's SampleCLK) driving event input 1 of block n, firing at
// offset, offset + period, ... (default period 1, offset 0). Clocks of one
// period and offset fire together, so every block clocked by default runs at
// each step k = 0, 1, 2, ...
function scs_m = brennoquax_clock(scs_m, n, period, offset)
    if argn(2) < 3 then
        period = 1;
    end
    if argn(2) < 4 then
        offset = 0;
    end
    [scs_m, clk] = brennoquax_add(scs_m, brennoquax_new_block("SampleCLK", ..
    [sci2exp(period); sci2exp(offset)]));
    scs_m = brennoquax_event_link(scs_m, [clk, 1], [n, 1]);
endfunction
