/*
 * Builds the --help text out of lines broken by wrapText. make_help puts together the wrapped
 * description, the usage line and one entry for each listed option and command; entry sets a left
 * cell beside its description. Whatever wrapText returns ends in a line end, so the callers add
 * one only where they want a blank line.
 */
#include "host/simhost/help_format.h"

#include <vector>

namespace simhost {
namespace {

constexpr std::size_t kWidth = 79;
// Where the descriptions of options and commands begin.
constexpr std::size_t kColumn = 24;

// "-h, --help", "--fl N".
std::string optionName(const CLI::Option* option) {
  std::string name;
  for (const std::string& s : option->get_snames()) name += "-" + s + ", ";
  for (const std::string& l : option->get_lnames()) name += "--" + l + ", ";
  // Cuts the last ", ". The option needs at least one name, as size() - 2 would wrap around on an
  // empty string.
  name.resize(name.size() - 2);
  // A flag expects no value (minimum 0), so no value name follows it.
  if (option->get_expected_min() > 0 && !option->get_type_name().empty())
    name += " " + option->get_type_name();
  return name;
}

std::string optionDescription(const CLI::Option* option) {
  std::string text = option->get_description();
  if (option->get_required()) text += " (required)";
  const std::string shown = option->get_default_str();
  if (option->get_expected_min() > 0 && !option->get_required() && !shown.empty())
    text += " (default: " + shown + ")";
  return text;
}

// A left cell and its description in the column, wrapped.
std::string entry(const std::string& left, const std::string& description) {
  std::string text = "  " + left;
  // Two spaces at least must part the cell from its description. A left cell of 20 characters
  // makes 22 + 2 = 24 and stays on the line; one of 21 sends the description to the next line.
  if (text.size() + 2 > kColumn) {
    text += "\n" + std::string(kColumn, ' ');
  } else {
    text.append(kColumn - text.size(), ' ');
  }
  std::string wrapped = wrapText(description, kColumn, kWidth);
  // wrapText indents the first line too, but `text` already reaches the column, so those 24 spaces
  // are cut. They are there even for an empty description, which keeps substr in range.
  return text + wrapped.substr(kColumn);
}

// simhost run's usage: its required options, then the rest.
std::string usage(const CLI::App* app, const std::string& name) {
  std::string line = "Usage: " + name;
  for (const CLI::Option* option : app->get_options())
    if (option->get_required()) line += " " + optionName(option);
  line += " [OPTIONS]";
  // An empty filter returns every subcommand; the overload without an argument returns only those
  // parsed.
  if (!app->get_subcommands({}).empty()) line += " [COMMAND]";
  return wrapText(line, 0, kWidth);
}

}  // namespace

std::string wrapText(const std::string& text, std::size_t indent, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  // With `<=` an empty text, or one ending in a line end, still yields a last empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // One paragraph, word by word.
    std::string line(indent, ' ');
    bool empty = true;
    std::size_t at = start;
    while (at < end) {
      std::size_t space = text.find(' ', at);
      // The search can run into the next paragraph, so the word is cut at this one's end.
      if (space == std::string::npos || space > end) space = end;
      const std::string word = text.substr(at, space - at);
      // A break needs a word already on the line, so a word longer than the width stands alone and
      // overruns instead of looping. Two spaces in a row give an empty word, which keeps the
      // double space.
      if (!empty && line.size() + 1 + word.size() > width) {
        out += line + "\n";
        line.assign(indent, ' ');
        empty = true;
      }
      if (!empty) line += ' ';
      line += word;
      empty = false;
      at = space + 1;
    }
    out += line + "\n";
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}

std::string HelpFormat::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const {
  // A command's own name follows simhost's.
  if (app->get_parent() != nullptr) name = app->get_parent()->get_name() + " " + app->get_name();
  std::string text = wrapText(app->get_description(), 0, kWidth) + "\n" + usage(app, name);
  text += "\nOptions:\n";
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_lnames().empty()) continue;
    text += entry(optionName(option), optionDescription(option));
  }
  const std::vector<const CLI::App*> commands = app->get_subcommands({});
  if (!commands.empty()) {
    text += "\nCommands:\n";
    for (const CLI::App* command : commands)
      text += entry(command->get_name(), command->get_description());
    text += "\nRun '" + name + " COMMAND --help' for the options of a command.\n";
  }
  return text;
}

}  // namespace simhost
