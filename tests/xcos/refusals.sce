// What a user sees when the module refuses or cannot be loaded. First the
// interface function's own verdict on dialog values (what the dialog shows):
// none for values the module accepts, else the module's or the loader's text.
// Then both ways into a simulation: the dialog's values checked when the
// simulation sets the block, and parameters that reach the computational
// function unchecked (a compiled diagram started directly). Each must end
// the simulation with an error that carries the module's or the loader's
// text; afterwards the same session still runs the demo's diagram to its end.
// Ends with an error naming every case that failed.
exec(getenv("BQX_XCOS_DIR") + "/loader.sce", -1);
work = getenv("BQX_XCOS_OUT");
bin = fullpath(getenv("BQX_XCOS_DIR") + "/../bin");
mputl("not a library", work + "/brennoquax.so");
steps = 10;

// case, fraction length as written in the dialog, module file, a text the
// error must carry. Xcos's dialog layer itself refuses the values that are
// not one whole number (and would keep the block's earlier fraction length);
// the computational function stops on them all the same.
flRange = "The input fraction length has to be between 1 and 29 (inclusive)";
notWhole = "; it must be one whole number";
cases = list( ..
list("fraction length 30", "30", "", flRange), ..
list("fraction length 0", "0", "", flRange), ..
list("fraction length 24.5", "24.5", "", "brennoquax: the fraction length ""24.5"" is 24.5" + notWhole), ..
list("fraction length 16.5", "16.5", "", "brennoquax: the fraction length ""16.5"" is 16.5" + notWhole), ..
list("fraction length 16.000001", "16.000001", "", "brennoquax: the fraction length ""16.000001"" is 16.000001" + notWhole), ..
list("fraction length %nan", "%nan", "", "brennoquax: the fraction length ""%nan"" is nan" + notWhole), ..
list("fraction length abc", "abc", "", "brennoquax: the fraction length ""abc"" gives no number" + notWhole), ..
list("fraction length []", "[]", "", "brennoquax: the fraction length ""[]"" gives no number" + notWhole), ..
list("fraction length [24 25]", "[24 25]", "", "brennoquax: the fraction length ""[24 25]"" gives 2 numbers" + notWhole), ..
list("fraction length 1e10", "1e10", "", flRange), ..
list("missing module", "24", work + "/none/brennoquax.so", "cannot load the module " + work + "/none/brennoquax.so: "), ..
list("file that is not a library", "24", work + "/brennoquax.so", "cannot load the module " + work + "/brennoquax.so: "), ..
list("library without kivFunction", "24", bin + "/libvy.so", "no kivFunction"));

// The demo's diagram with the block's dialog values flText and modulePath.
function scs_m = diagram_with(flText, modulePath, steps)
    scs_m = brennoquax_demo_diagram(24, 3, steps);
    for k = 1:size(scs_m.objs)
        o = scs_m.objs(k);
        if typeof(o) == "Block" then
            if o.gui == "BRENNOQUAX" then
                o.graphics.exprs = [flText; modulePath];
                scs_m.objs(k) = o;
            end
        end
    end
endfunction

// Everything Scilab showed while `statement` ran, and its error ("" when none).
function [shown, err] = shown_by(statement)
    log = TMPDIR + "/shown.txt";
    deletefile(log);
    id = diary(log, "new");
    err = "";
    if execstr(statement, "errcatch") <> 0 then
        err = strcat(lasterror(), " ");
    end
    diary(id, "close");
    shown = strcat([mgetl(log); err], " ");
endfunction

failures = [];

// The interface function's verdict on dialog values: fraction length, module
// file, the answer, and whether the answer is whole (%t) or only its start
// (%f: the loader's text goes on with the system's reason).
flRefusal = "Error in block ''xcos/brennoquax'', mdlSetInputPortDataType (port 0): " + ..
"The input fraction length has to be between 1 and 29 (inclusive)";
missing = work + "/none/brennoquax.so";
verdicts = list( ..
list(24, "", "", %t), ..
list(24, bin + "/brennoquax.so", "", %t), ..
list(30, "", flRefusal, %t), ..
list(0, "", flRefusal, %t), ..
list(24.5, "", "brennoquax: the fraction length must be one whole number", %t), ..
list(24, missing, "cannot load the module " + missing + ": ", %f));
for v = verdicts
    [fl, modulePath, expected, whole] = v(:);
    refusal = brennoquax_refusal(fl, modulePath);
    if whole then
        right = refusal == expected;
    else
        right = part(refusal, 1:length(expected)) == expected & length(refusal) > length(expected);
    end
    if ~right then
        wanted = """" + expected + """";
        if ~whole then
            wanted = "a text starting with " + wanted;
        end
        failures($ + 1) = "the interface function on fl " + string(fl) + ", module """ + modulePath + """: expected " + wanted + ", got """ + refusal + """";
    end
    mprintf("the interface function on fl %s, module ""%s"": ""%s""\n", string(fl), modulePath, refusal);
end

for c = cases
    [name, flText, modulePath, expected] = c(:);

    // The dialog's values, checked by the module when the simulation sets the block.
    scs_m = diagram_with(flText, modulePath, steps);
    [shown, err] = shown_by("Info = scicos_simulate(scs_m, list(), ""nw"");");
    if err == "" | strindex(err, expected) == [] then
        failures($ + 1) = name + ", set by the simulation: expected an error with """ + expected + """, got: " + shown;
    end
    mprintf("%s, set by the simulation: %s\n", name, err);

    // Parameters the simulation does not check: the block's parameters
    // written directly, the diagram compiled and started.
    [fl, ierr] = evstr(flText);
    if ierr <> 0 then
        fl = [];
    end
    scs_m = diagram_with("24", "", steps);
    needcompile = 4;
    [scs_m, cpr, needcompile, ok] = do_eval(scs_m, list(), struct());
    for k = 1:size(scs_m.objs)
        o = scs_m.objs(k);
        if typeof(o) == "Block" then
            if o.gui == "BRENNOQUAX" then
                o.model = brennoquax_parameters(o.model, fl, flText, modulePath);
                scs_m.objs(k) = o;
            end
        end
    end
    alreadyran = %f;
    cpr = do_compile(scs_m);
    [shown, err] = shown_by("[state, t] = scicosim(cpr.state, 0, scs_m.props.tf, cpr.sim, ""start"", scs_m.props.tol);");
    if err == "" | strindex(err, expected) == [] then
        failures($ + 1) = name + ", started unchecked: expected an error with """ + expected + """, got: " + shown;
    end
    mprintf("%s, started unchecked: %s\n", name, err);
end

// The session goes on: the demo's diagram runs as before.
scs_m = brennoquax_demo_diagram(24, 3, steps);
Info = scicos_simulate(scs_m, list(), "nw");
if or(size(bqx_alpha.values) <> [steps, 3]) then
    failures($ + 1) = "after the refusals, the demo''s diagram recorded " + sci2exp(size(bqx_alpha.values)) + " words";
end
if failures <> [] then
    error(strcat(failures, ascii(10)));
end
mprintf("after the refusals, the demo''s diagram ran its %d steps\n", steps);
