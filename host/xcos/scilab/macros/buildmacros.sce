// Compiles the toolbox's functions into the library brennoquaxlib (run by builder.sce).
tbx_build_macros("brennoquax", get_absolute_file_path("buildmacros.sce"));
