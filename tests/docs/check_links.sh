#!/usr/bin/env bash
# check_links.sh [--packaged "DOC DOC"] DOC...
#
# Checks every relative link of the documents: `[text](path)`,
# `[text](path#anchor)` and `[text](#anchor)` outside code blocks and code
# spans. The path must name a file or folder, relative to the document; an
# anchor must be a heading of the Markdown file it points to, in the form
# the usual renderers make of a heading (lower case, spaces to hyphens, other
# punctuation dropped). Links to a scheme (https:, mailto:) are not followed.
# A document named in --packaged ships in one folder with the others named
# there, so its links may point only to those (and to itself).
set -euo pipefail
packaged=()
docs=()
while (($#)); do
  case "$1" in
  --packaged) read -r -a packaged <<<"$2"; shift 2 ;;
  *) docs+=("$1"); shift ;;
  esac
done
((${#docs[@]})) || { echo "check_links.sh: no document given" >&2; exit 2; }
export LC_ALL=C

# links DOC: "LINE<TAB>TARGET" for every link outside code.
links() {
  awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    fenced { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^) \t]+\)/)) {
        print NR "\t" substr(line, RSTART + 2, RLENGTH - 3)
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

# anchors DOC: the anchor of every heading outside code, one a line.
anchors() {
  awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    fenced || !/^#+ / { next }
    {
      h = $0
      sub(/^#+ +/, "", h)
      h = tolower(h)
      gsub(/[^a-z0-9 _\200-\377-]/, "", h)
      gsub(/ /, "-", h)
      print h
    }' "$1"
}

# canonical PATH: the path with . and .. resolved, without touching the disk.
canonical() { realpath -m --relative-to=. "$1"; }

is_packaged() {
  local p
  for p in "${packaged[@]}"; do
    [ "$(canonical "$p")" = "$1" ] && return 0
  done
  return 1
}

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}
for doc in "${docs[@]}"; do
  dir="$(dirname "$doc")"
  self="$(canonical "$doc")"
  while IFS=$'\t' read -r line target; do
    case "$target" in
    [a-zA-Z]*:*) continue ;;  # https:, mailto: and the like
    esac
    path="${target%%#*}"
    anchor=""
    [[ "$target" == *"#"* ]] && anchor="${target#*#}"
    if [ -n "$path" ]; then
      file="$(canonical "$dir/$path")"
    else
      file="$self"
    fi
    if [ ! -e "$file" ]; then
      fail "$doc:$line: $target: no such file $file"
      continue
    fi
    if is_packaged "$self" && [ "$file" != "$self" ] && ! is_packaged "$file"; then
      fail "$doc:$line: $target: $doc ships in the packages, $file does not"
    fi
    if [ -n "$anchor" ]; then
      if [[ "$file" != *.md ]]; then
        fail "$doc:$line: $target: an anchor into a file that is not Markdown"
      elif ! anchors "$file" | grep -qxF "$anchor"; then
        fail "$doc:$line: $target: $file has no heading '$anchor'"
      fi
    fi
  done < <(links "$doc")
done
if ((failures)); then
  echo "check_links.sh: $failures broken links"
  exit 1
fi
echo "check_links.sh: every relative link of ${#docs[@]} documents leads somewhere"
