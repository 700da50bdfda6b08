// Makes the brennoquax block available in this Scilab session: run it once,
//     exec("BUILD/xcos/loader.sce", -1);
// It loads Xcos's libraries, links the block's library (../bin/brennoquax_xcos.so,
// beside the module brennoquax.so it loads) and defines the block's interface
// function BRENNOQUAX and the diagram helpers brennoquax_*. Run again, it
// links the library anew (after a rebuild, for example).
brennoquax_here = get_absolute_file_path("loader.sce");
brennoquax_library = fullpath(brennoquax_here + "../bin/brennoquax_xcos.so");
if ~isfile(brennoquax_library) then
    error(msprintf("brennoquax: the block''s library %s is missing: build it first (cmake --build --preset release)", brennoquax_library));
end
loadXcosLibs();
loadScicos();
if c_link("brennoquax_xcos") then
    [brennoquax_linked, brennoquax_id] = c_link("brennoquax_xcos");
    ulink(brennoquax_id);
end
brennoquax_verbose = ilib_verbose();
ilib_verbose(0);
link(brennoquax_library, ["brennoquax_xcos", "brennoquax_xcos_check"], "c");
ilib_verbose(brennoquax_verbose);
getd(brennoquax_here + "macros");
// With Xcos's window, a palette with the block.
if getscilabmode() == "STD" then
    brennoquax_palette = xcosPal("brennoquax");
    brennoquax_palette = xcosPalAddBlock(brennoquax_palette, "BRENNOQUAX");
    xcosPalAdd(brennoquax_palette);
    clear brennoquax_palette;
end
clear brennoquax_here brennoquax_library brennoquax_verbose brennoquax_linked brennoquax_id;
