// Loads the brennoquax toolbox into this Scilab session: its block BRENNOQUAX,
// the diagram functions brennoquax_*, its help and its Xcos palette. Run it
// once per session, from any folder:
//     exec("TOOLBOX/loader.sce", -1);
// Run again, it links the block's library anew (after a rebuild, for example).
exec(get_absolute_file_path("loader.sce") + "etc/brennoquax.start", -1);
