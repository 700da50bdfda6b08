// The toolbox of an unpacked package (BQX_TOOLBOX), loaded in a fresh Scilab
// whose current folder is a folder of its own: the block and the diagram
// functions are defined from the toolbox's library, and a diagram of
// pseudo-random words (width 3, fl 24, 300 steps) runs on the package's
// block library and module. Its records go to BQX_XCOS_OUT/toolbox.in.csv
// and toolbox.out.csv, for `simhost run --fl 24 --width 3`.
exec(getenv("BQX_TOOLBOX") + "/loader.sce", -1);
if typeof(brennoquaxlib) <> "library" | and(libraryinfo("brennoquaxlib") <> "BRENNOQUAX") then
    error("the toolbox''s library does not define BRENNOQUAX");
end
exec(get_absolute_file_path("package_toolbox.sce") + "diagram_tools.sci", -1);
steps = 300;
width = 3;
scs_m = brennoquax_diagram(steps);
[scs_m, blk] = brennoquax_add(scs_m, brennoquax_new_block("BRENNOQUAX", ["24"; ""]));
scs_m = random_words(scs_m, [101; 102; 103], blk, 1, "bqx_d", steps);
scs_m = random_words(scs_m, [-7; 8; -9], blk, 2, "bqx_q", steps);
scs_m = random_words(scs_m, [2^30; 3; -2^30], blk, 3, "bqx_theta", steps);
[scs_m, alphaSink] = brennoquax_sink(scs_m, "bqx_alpha", steps);
[scs_m, betaSink] = brennoquax_sink(scs_m, "bqx_beta", steps);
scs_m = brennoquax_link(scs_m, [blk, 1], [alphaSink, 1]);
scs_m = brennoquax_link(scs_m, [blk, 2], [betaSink, 1]);
Info = scicos_simulate(scs_m, list(), "nw");
check_records(list(bqx_d, bqx_q, bqx_theta, bqx_alpha, bqx_beta), steps, width, "the toolbox''s diagram");
write_run(getenv("BQX_XCOS_OUT") + "/toolbox", bqx_d, bqx_q, bqx_theta, bqx_alpha, bqx_beta);
