// Builds the toolbox in its own folder: the library of its functions
// (macros/lib and the compiled macros/*.bin, for the Scilab that runs this)
// and, where Scilab has its help tools (not in scilab-cli), the help in
// jar/. The packaged toolbox comes built; run this after a change to
// macros/ or help/, or for another version of Scilab:
//     scilab-cli -nb -quit -f TOOLBOX/builder.sce
function brennoquax_builder()
    toolbox_dir = get_absolute_file_path("builder.sce");
    if ~isdef("tbx_builder_macros") then
        error("brennoquax: Scilab''s modules_manager is needed to build the toolbox");
    end
    tbx_builder_macros(toolbox_dir);
    if or(getscilabmode() == ["NW"; "STD"]) then
        tbx_builder_help(toolbox_dir);
    else
        mprintf("brennoquax: the help is not built: Scilab''s help tools need Java, which %s lacks\n", ..
        "scilab-cli");
    end
endfunction

brennoquax_builder();
clear brennoquax_builder;
