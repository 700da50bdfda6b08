#!/usr/bin/env bash
# check_layers.sh ROOT RULES: fails when a source file includes a project header that its layer
# may not see. RULES (written by bqx_check_layers, cmake/LayerCheck.cmake) has lines
#   sees <layer> <pattern>   a header pattern the layer's files may include
#   file <layer> <path>      a source file of the layer, relative to ROOT
# Patterns: dir/* (any file directly in dir; dir/*.h and the like too), dir/** (any file below
# dir), or a path. A quoted include is looked up beside the including file, then from ROOT; one
# found in neither place is not the project's (a system or third-party header) and is not
# checked. Each offence is reported as file:line.
set -euo pipefail
root="$1" rules="$2"
files=()
while read -r kind _ path; do
  [ "$kind" = file ] && files+=("$root/$path")
done <"$rules"
((${#files[@]})) || exit 0
# awk reads the rules first, then every source file.
exec awk -v root="$root/" '
  function normal(path,    n, parts, out, i, k) {
    n = split(path, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "" || parts[i] == ".") continue
      if (parts[i] == ".." && k > 0) { k--; continue }
      out[++k] = parts[i]
    }
    path = ""
    for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
    return path
  }
  function exists(path,    line, status) {
    status = (getline line < path)
    close(path)
    return status >= 0
  }
  function dirname(path) { return sub(/\/[^\/]*$/, "", path) ? path : "" }
  function glob(pattern) {  # a shell glob of one path component as a regular expression
    gsub(/[.+^$(){}|\\]/, "\\\\&", pattern)
    gsub(/\*/, "[^/]*", pattern)
    gsub(/\?/, "[^/]", pattern)
    return "^" pattern "$"
  }
  function sees(layer, path,    i, p, d, base) {
    for (i = 1; i <= count[layer]; i++) {
      p = pattern[layer, i]
      if (p ~ /\/\*\*$/) {
        d = substr(p, 1, length(p) - 2)
        if (substr(path, 1, length(d)) == d) return 1
      } else if (p ~ /[*?]/) {
        d = dirname(p)
        base = substr(p, length(d) + 2)
        if (dirname(path) == d && substr(path, length(d) + 2) ~ glob(base)) return 1
      } else if (p == path) {
        return 1
      }
    }
    return 0
  }
  FILENAME == ARGV[1] {
    if ($1 == "sees") pattern[$2, ++count[$2]] = $3
    else if ($1 == "file") layer[root $3] = $2
    next
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    included = $0
    sub(/^[^"]*"/, "", included)
    sub(/".*$/, "", included)
    file = substr(FILENAME, length(root) + 1)
    here = dirname(file)
    path = normal((here != "" ? here "/" : "") included)
    if (!exists(root path)) {
      path = normal(included)
      if (!exists(root path)) next
    }
    if (path == file || sees(layer[FILENAME], path)) next
    allowed = ""
    for (i = 1; i <= count[layer[FILENAME]]; i++) allowed = allowed " " pattern[layer[FILENAME], i]
    printf "%s:%d: includes \"%s\" (%s), which the layer %s may not see; it may see:%s\n",
           file, FNR, included, path, layer[FILENAME], allowed
    failed = 1
  }
  END {
    if (failed) {
      print "check_layers.sh: an include crosses the layers of ARCHITECTURE.md " \
            "(the table is cmake/Layers.cmake)"
      exit 1
    }
  }
' "$rules" "${files[@]}"
