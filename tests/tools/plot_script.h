// Reading the script simhost hands to gnuplot's stand-in, which writes it as
// the "plot".
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace simhost_test {

// The rows of the data block `$name`, a value per cell (NaN where none).
inline std::vector<std::vector<double>> dataBlock(const std::string& script,
                                                  const std::string& name) {
  const std::string start = "$" + name + " << EOD\n";
  const std::size_t begin = script.find(start);
  EXPECT_NE(begin, std::string::npos) << start << script;
  if (begin == std::string::npos) return {};
  const std::size_t first = begin + start.size();
  std::istringstream lines(script.substr(first, script.find("EOD\n", first) - first));
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::vector<double> values;
    for (std::string cell; cells >> cell;) values.push_back(std::stod(cell));
    rows.push_back(values);
  }
  return rows;
}

// The elements of the plot command drawn under the title that starts with
// `title`, split at the commas outside quotes.
inline std::vector<std::string> plotUnder(const std::string& script, const std::string& title) {
  const std::size_t at = script.find("set title '" + title);
  EXPECT_NE(at, std::string::npos) << title << "\n" << script;
  const std::size_t plot = script.find("\nplot ", at);
  if (at == std::string::npos || plot == std::string::npos) return {};
  std::vector<std::string> elements(1);
  bool quoted = false;
  for (std::size_t i = plot + 6; i < script.size() && script[i] != '\n'; ++i) {
    if (script[i] == '\'') quoted = !quoted;
    if (script[i] == ',' && !quoted) {
      elements.emplace_back();
    } else {
      elements.back() += script[i];
    }
  }
  return elements;
}

// The columns of an element's `using 1:a[:b]` (1 is the first), none for a
// constant; a column written as an expression, (-$a), counts as a.
inline std::vector<int> columnsOf(const std::string& element) {
  std::vector<int> columns;
  const std::size_t at = element.find("using 1:");
  if (at == std::string::npos) return columns;
  std::istringstream in(element.substr(at + 8));
  while (true) {
    if (in.peek() == '(') {
      in.get();
      while (in && in.peek() != '$') in.get();
      in.get();
    }
    int c = 0;
    if (!(in >> c)) break;
    columns.push_back(c);
    if (in.peek() == ')') in.get();
    if (in.peek() != ':') break;
    in.get();
  }
  return columns;
}

// The element whose legend entry is `title`, or end.
inline std::vector<std::string>::const_iterator titled(const std::vector<std::string>& elements,
                                                       const std::string& title) {
  return std::find_if(elements.begin(), elements.end(), [&](const std::string& e) {
    return e.find("title '" + title + "'") != std::string::npos;
  });
}

}  // namespace simhost_test
