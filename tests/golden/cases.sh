# The golden cases: each line runs simhost once, `golden NAME STDIN ARGS...`, with STDIN a file
# of inputs/ (or - for none). $IN is the inputs folder, $OUT the case's scratch folder (every
# file the run leaves there is part of its record), $GNUPLOT the stand-in gnuplot.
golden help - --help
golden help_run - run --help
golden help_report - report --help
golden help_bench - bench --help
golden version - --version
golden demo - demo
golden demo_default -
golden demo_trace - --trace demo
golden demo_double - --override double demo
golden demo_single - --override single demo

golden run_csv_w1 words.csv run --fl 24
golden run_csv_w3 - run --fl 20 --width 3 --in $IN/words.csv
golden run_csv_w4_file - run --fl 30 --width 4 --in $IN/words.csv --out $OUT/out.csv
golden run_csv_fl29 - run --fl 29 --width 2 --in $IN/words.csv --out $OUT/out.csv
golden run_real - run --fl 8 --real --in $IN/real.csv
golden run_real_w2 - run --fl 16 --width 2 --real --in $IN/real.csv --out $OUT/out.csv
golden run_real_to_npy - run --fl 16 --real --in $IN/real.csv --out $OUT/out.npy
golden run_csv_to_npy - run --fl 24 --width 3 --in $IN/words.csv --out $OUT/out.npy
golden run_csv_to_raw - run --fl 24 --in $IN/words.csv --out $OUT/out.raw
golden run_csv_to_i32_stdout - run --fl 24 --in $IN/words.csv --format raw
golden run_npy_to_csv - run --fl 24 --width 2 --in $IN/words.npy
golden run_npy_to_npy_stdin words.npy run --fl 24 --format npy --out $OUT/out.npy
golden run_i32_to_csv - run --fl 24 --width 6 --in $IN/words.i32
golden run_raw_stdin words.i32 run --fl 24 --format raw --out $OUT/out.csv
golden run_npy_to_real - run --fl 24 --in $IN/words.npy --out $OUT/out.csv --real
golden run_check - run --fl 24 --in $IN/words.csv --check --out $OUT/out.csv
golden run_check_real - run --fl 12 --real --in $IN/real.csv --check
golden run_json - run --fl 24 --width 2 --in $IN/words.csv --json --out $OUT/out.csv
golden run_json_check - run --fl 24 --in $IN/words.npy --json --check --out $OUT/out.npy
golden run_json_real - run --fl 8 --real --in $IN/real.csv --json --check --out $OUT/out.csv
golden run_jobs3 - run --fl 24 --jobs 3 --in $IN/words.csv --out $OUT/out.csv
golden run_jobs4_npy - run --fl 24 --jobs 4 --in $IN/words.npy --out $OUT/out.npy --check
golden run_jobs2_raw - run --fl 24 --jobs 2 --width 2 --in $IN/words.i32 --out $OUT/out.i32
golden run_jobs2_json - run --fl 24 --jobs 2 --in $IN/words.csv --json --check --out $OUT/out.csv
golden run_trace - --trace run --fl 24 --in $IN/words.csv --width 6
golden run_override - --override double run --fl 24 --in $IN/words.csv
golden run_plot - run --fl 24 --in $IN/words.csv --out $OUT/out.csv --plot $OUT/run.png --gnuplot $GNUPLOT
golden run_plot_element - run --fl 24 --width 3 --in $IN/words.csv --plot $OUT/run.png --gnuplot $GNUPLOT --element 1
golden run_plot_real - run --fl 12 --real --in $IN/real.csv --plot $OUT/run.png --gnuplot $GNUPLOT --check

golden err_no_fl words.csv run
golden err_fl_range - run --fl 0 --in $IN/words.csv
golden err_width - run --fl 24 --width 5 --in $IN/words.csv
golden err_width_zero - run --fl 24 --width 0 --in $IN/words.csv
golden err_bad_cell - run --fl 24 --in $IN/bad_cell.csv
golden err_bad_header - run --fl 24 --in $IN/bad_header.csv
golden err_missing_in - run --fl 24 --in $IN/no_such.csv
golden err_real_binary - run --fl 24 --real --in $IN/words.npy --out $OUT/out.npy
golden err_json_stdout - run --fl 24 --in $IN/words.csv --json
golden err_same_file - run --fl 24 --in $IN/words.csv --out $IN/words.csv
golden err_format - run --fl 24 --format tsv
golden err_npy_as_csv - run --fl 24 --in $IN/words.npy --out $OUT/out.csv --format csv --width 1 --jobs 1 --check --real
golden err_raw_as_npy words.i32 run --fl 24 --format npy
golden err_csv_as_raw - run --fl 24 --in $IN/words.csv --format raw --out $OUT/out.csv --width 7
golden err_module - --module $IN/no_such_module.so demo
golden err_unknown_command - frobnicate
golden err_element_no_plot - run --fl 24 --element 1
golden err_bench_width - bench --width 0
golden err_report_samples - report --samples 0

golden report - report --samples 40
golden report_seed - report --samples 25 --seed 7
golden report_json - report --samples 30 --json
golden report_plot - report --samples 20 --plot $OUT/report.png --gnuplot $GNUPLOT --fl 12

# A block simhost has no checker of ($SUM, two inputs and one output): it runs as the ports
# it declares, in every format and in parallel, and what is another block's is refused.
golden sum_csv - --module $SUM run --fl 24 --in $IN/sum.csv
golden sum_csv_w2_npy - --module $SUM run --fl 24 --width 2 --in $IN/sum.csv --out $OUT/out.npy
golden sum_npy_raw - --module $SUM run --fl 24 --width 3 --in $IN/sum.npy --out $OUT/out.raw
golden sum_i32_stdin sum.i32 --module $SUM run --fl 24 --format raw
golden sum_real - --module $SUM run --fl 8 --real --in $IN/sum_real.csv
golden sum_jobs - --module $SUM run --fl 24 --jobs 3 --in $IN/sum.csv --out $OUT/out.csv
golden sum_jobs_npy - --module $SUM run --fl 24 --jobs 2 --width 2 --in $IN/sum.npy --out $OUT/out.npy
golden sum_json - --module $SUM run --fl 24 --jobs 2 --in $IN/sum.i32 --json --out $OUT/out.csv
golden sum_err_header - --module $SUM run --fl 24 --in $IN/words.csv
golden sum_err_shape - --module $SUM run --fl 24 --in $IN/words.npy
golden sum_err_raw - --module $SUM run --fl 24 --in $IN/words.i32 --width 4
golden sum_err_check - --module $SUM run --fl 24 --in $IN/sum.csv --check
golden sum_err_plot - --module $SUM run --fl 24 --in $IN/sum.csv --plot $OUT/p.png --gnuplot $GNUPLOT
golden sum_err_report - --module $SUM report
golden sum_err_demo - --module $SUM
golden sum_err_bench - --module $SUM bench --width 1
