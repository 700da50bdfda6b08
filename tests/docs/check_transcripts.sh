#!/usr/bin/env bash
# check_transcripts.sh --bin DIR [--install BUILD] DOC...
#
# Runs the transcripts of the documents and compares what each command prints
# with what the document shows. A transcript is a fenced code block right
# after a line "<!-- transcript -->": each line starting with "$ " is a
# command, the lines up to the next command are its output (standard output
# and standard error together, as a terminal shows them). The commands of a
# block run one after another in one bash, in a new empty folder, with
# standard input from /dev/null, DIR (the build's bin/) first on PATH, so
# that `simhost` is the built one, and `scripts/run ARGS` standing for
# `simhost ARGS`, as the source tree's command runs it. A block after a line
# "<!-- file: NAME -->" is not run: its lines are written to NAME in the
# folder of the next transcript of the same document. A transcript after
# "<!-- transcript: installed -->" runs in the top folder of BUILD installed
# into a new prefix, as in an unpacked package.
set -euo pipefail
bin=""
install_from=""
docs=()
while (($#)); do
  case "$1" in
  --bin) bin="$2"; shift 2 ;;
  --install) install_from="$2"; shift 2 ;;
  *) docs+=("$1"); shift ;;
  esac
done
[ -d "$bin" ] || { echo "check_transcripts.sh: --bin DIR needed" >&2; exit 2; }
((${#docs[@]})) || { echo "check_transcripts.sh: no document given" >&2; exit 2; }
bin="$(cd "$bin" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/bqx-transcripts.XXXXXX")"
trap 'rm -rf "$work"' EXIT
installed=""
if [ -n "$install_from" ]; then
  installed="$work/installed"
  cmake --install "$install_from" --prefix "$installed" >/dev/null
fi

# Splits DOC into work/B/ per transcript: cmd.K, want.K, line.K (the line of
# command K in DOC), and files/NAME for the file blocks before it.
split_doc() {
  awk -v out="$1" '
    function flush_files(dir,   i) {
      for (i = 1; i <= nfiles; i++) {
        system("mkdir -p \"" dir "/files\"")
        printf "%s", body[i] > (dir "/files/" name[i]); close(dir "/files/" name[i])
      }
      nfiles = 0
    }
    /^<!-- transcript -->$/ { pending = "transcript"; kind = "folder"; next }
    /^<!-- transcript: installed -->$/ { pending = "transcript"; kind = "installed"; next }
    /^<!-- file: [^ ]+ -->$/ { pending = "file"; fname = $3; next }
    pending != "" && /^```/ && !inside {
      inside = pending; pending = ""
      if (inside == "transcript") {
        block++; dir = out "/" block; system("mkdir -p \"" dir "\""); k = 0
        printf "%s\n", FILENAME ":" NR > (dir "/where"); close(dir "/where")
        printf "%s\n", kind > (dir "/kind"); close(dir "/kind")
        flush_files(dir)
      } else { nfiles++; name[nfiles] = fname; body[nfiles] = "" }
      next
    }
    pending != "" && !/^[ \t]*$/ {
      # A marker with no code block after it would leave its block unchecked without a word.
      print FILENAME ":" NR ": a " pending " marker must be followed by a code block" > "/dev/stderr"
      exit 1
    }
    inside != "" && /^```/ {
      if (inside == "transcript" && k) close(want)
      inside = ""; next
    }
    inside == "file" { body[nfiles] = body[nfiles] $0 "\n"; next }
    inside == "transcript" && /^\$ / {
      if (k) close(want)
      k++
      cmd = dir "/cmd." k; want = dir "/want." k
      printf "%s\n", substr($0, 3) > cmd; close(cmd)
      printf "%d\n", NR > (dir "/line." k); close(dir "/line." k)
      printf "" > want
      next
    }
    inside == "transcript" && k { print > want; next }
    inside == "transcript" {
      print FILENAME ":" NR ": a transcript must begin with a command (\"$ \")" > "/dev/stderr"
      exit 1
    }
  ' "$2"
}

# Runs the commands of block folder B in B/run; each one's output to B/got.K.
run_block() {
  local b="$1" n
  n=$(find "$b" -maxdepth 1 -name 'cmd.*' | wc -l)
  local folder="$b/run"
  mkdir "$folder"
  if [ "$(cat "$b/kind")" = installed ]; then
    [ -n "$installed" ] || { echo "$(cat "$b/where"): an installed transcript needs --install" >&2; return 1; }
    folder="$installed"
  fi
  if [ -d "$b/files" ]; then cp -R "$b/files/." "$folder/"; fi
  (
    cd "$folder"
    export PATH="$bin:$PATH" LC_ALL=C.UTF-8 COLUMNS=80
    unset BQX_SESSION_REPLAY
    # shellcheck disable=SC2016 # expanded by the inner bash
    bash --norc --noprofile -c '
      scripts/run() { simhost "$@"; }
      b="$1"; n="$2"
      for ((k = 1; k <= n; k++)); do
        eval "$(cat "$b/cmd.$k")" <"/dev/null" >"$b/got.$k" 2>&1 || true
      done' bash "$b" "$n"
  )
}

failures=0
blocks=0
for doc in "${docs[@]}"; do
  out="$work/$(basename "$doc" .md)-$((blocks))"
  mkdir -p "$out"
  split_doc "$out" "$doc"
  for b in "$out"/*/; do
    [ -f "$b/where" ] || continue
    blocks=$((blocks + 1))
    b="${b%/}"
    run_block "$b"
    n=$(find "$b" -maxdepth 1 -name 'cmd.*' | wc -l)
    for ((k = 1; k <= n; k++)); do
      if ! diff -u --label "shown" --label "printed" "$b/want.$k" "$b/got.$k" >"$b/diff.$k"; then
        echo "$doc:$(cat "$b/line.$k"): \$ $(cat "$b/cmd.$k")"
        cat "$b/diff.$k"
        failures=$((failures + 1))
      fi
    done
  done
done
if ((failures)); then
  echo "check_transcripts.sh: $failures commands print other than their documents show"
  exit 1
fi
((blocks)) || { echo "check_transcripts.sh: no transcript in ${docs[*]}"; exit 1; }
echo "check_transcripts.sh: every command of $blocks transcripts prints what its document shows"
