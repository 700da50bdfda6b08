// Builds the English help pages into ../../jar (run by ../builder_help.sce).
tbx_build_help("brennoquax", get_absolute_file_path("build_help.sce"));
