// The brennoquax inverse Park block's interface function.
//
// Inputs d, q and theta (theta in revolutions), outputs alpha = d cos(theta) -
// q sin(theta) and beta = q cos(theta) + d sin(theta); every port int32, each
// word standing for word / 2^fl. The ports take the size of the signals
// connected to them; the three inputs must have the same size.
//
// Parameters: the fraction length fl of every port, and the module file
// (empty: brennoquax.so beside the block's library). Both are checked by the
// module itself when they are set: the dialog shows the module's text and
// asks again; a simulation stops with it.
function [x, y, typ] = BRENNOQUAX(job, arg1, arg2)
    x = [];
    y = [];
    typ = [];
    select job
    case "set" then
        x = arg1;
        graphics = arg1.graphics;
        exprs = graphics.exprs;
        model = arg1.model;
        // Set without a dialog (a simulation started by a script, a changed
        // context), Xcos's evaluation reads the values with setvalue: asking
        // again would give the same values, and keeping the earlier ones
        // (Xcos's rule for a value it refuses) would simulate with another
        // fraction length than the one asked for. Refused values are stored
        // as given instead, and the computational function, which checks
        // what it is handed, stops the simulation with the refusal when it
        // starts the block.
        unattended = and(scicos_getvalue == setvalue);
        while %t do
            [ok, fl, modulePath, exprs] = scicos_getvalue( ..
            "Set brennoquax parameters", ..
            ["Fraction length of every port"; ..
             "Module file (empty: brennoquax.so beside the block''s library)"], ..
            list("vec", 1, "str", 1), exprs);
            if ~ok & unattended then
                // Xcos could not read them (no number, several, an error).
                exprs = graphics.exprs;
                [fl, ierr] = evstr(exprs(1));
                if ierr <> 0 then
                    fl = [];
                end
                modulePath = exprs(2);
                ok = %t;
            elseif ~ok then
                break
            else
                refusal = brennoquax_refusal(fl, modulePath);
                if refusal <> "" then
                    message(refusal);
                    ok = unattended;
                end
            end
            if ok then
                model = brennoquax_parameters(model, fl, exprs(1), modulePath);
                graphics.exprs = exprs;
                x.graphics = graphics;
                x.model = model;
                break
            end
        end

    case "define" then
        fl = 24;
        modulePath = "";
        model = scicos_model();
        model.sim = list("brennoquax_xcos", 4);
        // d, q, theta; alpha, beta: all of one size, taken from the signals; int32 (type 3).
        model.in = [-1; -1; -1];
        model.in2 = [-2; -2; -2];
        model.intyp = [3; 3; 3];
        model.out = [-1; -1];
        model.out2 = [-2; -2];
        model.outtyp = [3; 3];
        model = brennoquax_parameters(model, fl, string(fl), modulePath);
        model.blocktype = "c";
        // Outputs follow the inputs at once; activated by them.
        model.dep_ut = [%t %f];
        exprs = [string(fl); modulePath];
        gr_i = [];
        // Large enough that the labels of the three inputs, drawn inside the
        // block beside their ports, stay apart from each other and from
        // those of the outputs (80 x 80 pixels in the editor).
        x = standard_define([4 4], model, exprs, gr_i);
        x.graphics.in_label = ["d"; "q"; "θ"];
        x.graphics.out_label = ["α"; "β"];
        x.graphics.style = "blockWithLabel;verticalLabelPosition=bottom;verticalAlign=top;displayedLabel=inverse Park";
    end
endfunction
