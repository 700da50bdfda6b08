// scs_m = brennoquax_wire(scs_m, from, to, ct): a link of kind ct (Xcos's
// [colour, kind]: [1, 1] regular, [5, -1] event) that keeps the port fields of
// both blocks in step with it; brennoquax_link and brennoquax_event_link use it.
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
