// The gnuplot program that draws simhost's plots: found before any work is
// done, and run with the script on its standard input, without a shell.
#pragma once

#include <string>
#include <string_view>

namespace simhost {

// The environment variable that names the gnuplot program.
inline constexpr char kGnuplotVariable[] = "SIMHOST_GNUPLOT";

// The program to run: `named` (the --gnuplot option) when it is not empty,
// else the program that SIMHOST_GNUPLOT names, else gnuplot on the PATH.
// Throws InputError when there is none, or the named one is no program.
std::string findGnuplot(const std::string& named);

// Runs `program` with `script` on its standard input. What it writes on its
// standard output and error goes to `messages`, not to simhost's own
// streams. Returns the program's exit status, or -1 when it could not be
// started or did not take the whole script.
int runGnuplot(const std::string& program, std::string_view script, std::string& messages);

// The program's messages on simhost's standard error, each line after
// "simhost: gnuplot: ".
void printGnuplotMessages(std::string_view messages);

}  // namespace simhost
