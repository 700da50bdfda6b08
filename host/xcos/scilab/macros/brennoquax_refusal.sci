// "" when the module accepts the fraction length fl with the module file
// modulePath (empty: beside the block's library), else the reason: the
// module's own text when it refuses, the loader's when the file cannot be
// loaded. The module decides, through the block's library, on the same
// settling of its ports that a simulation makes.
function refusal = brennoquax_refusal(fl, modulePath)
    refusal = "";
    if ~c_link("brennoquax_xcos_check") then
        refusal = "brennoquax: the block''s library is not linked; run the loader (xcos/loader.sce) first";
        return
    end
    if type(fl) <> 1 | size(fl, "*") <> 1 then
        refusal = "brennoquax: the fraction length must be one whole number";
        return
    end
    if ~isreal(fl) | fl <> round(fl) | abs(fl) > 2^31 - 1 then
        refusal = "brennoquax: the fraction length must be one whole number";
        return
    end
    if type(modulePath) <> 10 | size(modulePath, "*") <> 1 then
        refusal = "brennoquax: the module file must be one text";
        return
    end
    answerSize = 1024;
    refusal = call("brennoquax_xcos_check", fl, 1, "i", modulePath, 2, "c", ..
    answerSize, 3, "i", "out", [1, answerSize], 4, "c");
endfunction
