// Takes the brennoquax toolbox out of this Scilab session again: its block's
// library, its functions, its help and its palette.
//     exec("TOOLBOX/unloader.sce", -1);
exec(get_absolute_file_path("unloader.sce") + "etc/brennoquax.quit", -1);
