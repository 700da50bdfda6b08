// simhost's --help text: the description, the usage line, every option with
// its value's name, its description and its default, and the commands, each
// wrapped to 79 columns with the descriptions in one column.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace simhost {

class HelpFormat final : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
};

// `text` wrapped to `width` columns, each line after `indent` spaces; the
// line ends of `text` are kept.
std::string wrapText(const std::string& text, std::size_t indent, std::size_t width);

}  // namespace simhost
