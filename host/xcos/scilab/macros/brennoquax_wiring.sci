// Building Xcos diagrams by script: blocks from their interface functions
// and dialog values, regular and event links that keep the blocks' port
// fields in step with the links.

// The block of interface function `name` with the dialog values `exprs`;
// the simulation sets it from them (its "set" job), as the dialog would.
function blk = brennoquax_new_block(name, exprs)
    execstr("blk = " + name + "(""define"");");
    blk.graphics.exprs = exprs;
endfunction

// Adds a block to the diagram; n is its index, for the links.
function [scs_m, n] = brennoquax_add(scs_m, blk)
    scs_m.objs($ + 1) = blk;
    n = size(scs_m.objs);
endfunction

// A regular link from output port `from(2)` of block `from(1)` to input
// port `to(2)` of block `to(1)`.
function scs_m = brennoquax_link(scs_m, from, to)
    scs_m = brennoquax_wire(scs_m, from, to, [1, 1]);
endfunction

// An event link from event output `from(2)` to event input `to(2)`.
function scs_m = brennoquax_event_link(scs_m, from, to)
    scs_m = brennoquax_wire(scs_m, from, to, [5, -1]);
endfunction

function scs_m = brennoquax_wire(scs_m, from, to, ct)
    scs_m.objs($ + 1) = scicos_link(xx = [0; 0], yy = [0; 0], ct = ct, ..
    from = [from(1), from(2), 0], to = [to(1), to(2), 1]);
    n = size(scs_m.objs);
    src = scs_m.objs(from(1));
    dst = scs_m.objs(to(1));
    if ct(1) == 5 then
        src.graphics.peout(from(2)) = n;
        dst.graphics.pein(to(2)) = n;
    else
        src.graphics.pout(from(2)) = n;
        dst.graphics.pin(to(2)) = n;
    end
    scs_m.objs(from(1)) = src;
    scs_m.objs(to(1)) = dst;
endfunction

// A sample clock of period 1 driving event input 1 of block n. Clocks of
// one period fire together, so every block clocked this way runs at each
// step k = 0, 1, 2, ...
function scs_m = brennoquax_clock(scs_m, n)
    [scs_m, clk] = brennoquax_add(scs_m, brennoquax_new_block("SampleCLK", ["1"; "0"]));
    scs_m = brennoquax_event_link(scs_m, [clk, 1], [n, 1]);
endfunction

// A To Workspace sink for `steps` steps that stores its input in the
// variable `name`, clocked at every step; returns its index.
function [scs_m, n] = brennoquax_sink(scs_m, name, steps)
    [scs_m, n] = brennoquax_add(scs_m, brennoquax_new_block("TOWS_c", ..
    [string(steps); name; "0"]));
    scs_m = brennoquax_clock(scs_m, n);
endfunction

// A split of one signal into three; returns its index.
function [scs_m, n] = brennoquax_split(scs_m)
    [scs_m, n] = brennoquax_add(scs_m, SPLIT_f("define"));
endfunction

// A diagram that runs `steps` steps k = 0 .. steps-1 of period 1.
function scs_m = brennoquax_diagram(steps)
    scs_m = scicos_diagram();
    scs_m.props.tf = steps - 0.5;
endfunction
