// scs_m = brennoquax_diagram(steps): an empty diagram that runs the steps
// k = 0 .. steps-1 of period 1.
function scs_m = brennoquax_diagram(steps)
    scs_m = scicos_diagram();
    scs_m.props.tf = steps - 0.5;
endfunction
