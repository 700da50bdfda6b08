// Builds the help pages of every language in help/ (run by builder.sce).
tbx_builder_help_lang("en_US", get_absolute_file_path("builder_help.sce"));
