#!/usr/bin/env bash
# check_install.sh --build DIR --version V --module FILE --simhost FILE
#                  --guide docs/deployment.md --layout linux|windows
#                  --checksums cmake/write_checksums.cmake
#                  --path-check -DREADELF=...|-DOBJDUMP=...
#                  --forbidden "DIR|DIR" [--xcos yes|no]
#                  [--scilab SCILAB --toolbox-test SCRIPT] -- [EMULATOR...]
#
# Installs the build's components into temporary prefixes and checks what
# lands there against the layout the deployment guide shows for the platform
# (its block after "<!-- layout: LAYOUT -->"): the module component holds the
# module and the deployment guide alone, the tools component the rest, the
# whole install exactly the layout. The manual page, where the layout has one,
# documents every command, and the deployment guide names no command of the
# source tree. The Python package (lib/python3/...), where the layout has one,
# is the python component alone. The package holds the same tree, and SHA256SUMS
# written beside it verifies it and fails on a changed byte. In the whole
# installed tree and in the unpacked package, `simhost --version` names the
# version of simhost and of the module it finds, and `simhost demo` (through EMULATOR, e.g. Wine) prints what the
# build tree's simhost prints. With --scilab, a fresh Scilab in a folder of
# its own loads the unpacked package's toolbox and runs the diagram of SCRIPT,
# which must skip the palette with a note and whose words must be those of
# the unpacked simhost. Installed binaries carry no build-tree path.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
while (($#)); do
  case "$1" in
  --build) build="$2" ;;
  --version) version="$2" ;;
  --module) module="$2" ;;
  --simhost) simhost="$2" ;;
  --guide) guide="$2" ;;
  --layout) layout="$2" ;;
  --checksums) checksums="$2" ;;
  --path-check) path_tool="$2" ;;
  --forbidden) forbidden="$2" ;;
  --xcos) xcos="$2" ;;
  --scilab) scilab="$2" ;;
  --toolbox-test) toolbox_test="$2" ;;
  --) shift; break ;;
  *) echo "check_install.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
emulator=("$@")
xcos="${xcos:-no}"
scilab="${scilab:-}"
work="$(mktemp -d "${TMPDIR:-/tmp}/bqx-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install.sh: $*" >&2; exit 1; }

# run BIN ARGS...: simhost of the folder BIN, through the emulator, with BIN as
# its DLL folder.
run() {
  local bin="$1"
  shift
  if ((${#emulator[@]})); then
    "${emulator[0]}" "${emulator[1]}" "$bin" "$bin/$simhost" "$@"
  else
    "$bin/$simhost" "$@"
  fi
}
# files TREE: every file below TREE, relative to it, sorted.
files() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
expect_files() {
  local got
  got="$(files "$1")"
  [ "$got" = "$2" ] || fail "$1 holds:"$'\n'"$got"$'\n'"expected:"$'\n'"$2"
}

# The layout the guide shows, one file a line.
layout_files="$(awk -v marker="<!-- layout: $layout -->" '
  $0 == marker { armed = 1; next }
  armed && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$guide" | LC_ALL=C sort)"
[ -n "$layout_files" ] || fail "$guide shows no layout '$layout'"
module_files="$(grep -E "(^|/)($module|deployment\.md)\$" <<<"$layout_files")"
# The Python package and the Xcos block, where the layout has them: their own components.
python_files="$(grep -E '^lib/python3/' <<<"$layout_files" || true)"
xcos_files="$(grep -E '^share/scilab/|/brennoquax_xcos\.so$' <<<"$layout_files" || true)"
toolbox_path="$(grep -E '^share/scilab/.*/loader\.sce$' <<<"$layout_files" || true)"
if [ "$xcos" = no ]; then
  # A build without Scilab: the package has no Xcos block.
  [ -z "$xcos_files" ] || layout_files="$(grep -vxF "$xcos_files" <<<"$layout_files")"
  xcos_files=""
  scilab=""
elif [ -z "$toolbox_path" ]; then
  fail "the layout '$layout' of $guide has no Scilab toolbox (share/scilab/.../loader.sce)"
fi
tools_files="$(grep -vxF "$module_files" <<<"$layout_files")"
[ -z "$xcos_files" ] || tools_files="$(grep -vxF "$xcos_files" <<<"$tools_files")"
if [ -n "$python_files" ]; then
  tools_files="$(grep -vxF "$python_files" <<<"$tools_files")"
fi
module_path="$(grep -E "(^|/)$module\$" <<<"$layout_files")"
simhost_path="$(grep -E "^bin/$simhost\$" <<<"$layout_files")"
[ -n "$module_path" ] && [ -n "$simhost_path" ] ||
  fail "the layout '$layout' of $guide lacks $module or $simhost"

cmake --install "$build" --prefix "$work/module" --component module --strip >/dev/null
expect_files "$work/module" "$module_files"
grep -q "^# Deploying brennoquax $version into a host" "$work/module/share/doc/brennoquax/deployment.md" ||
  fail "the installed deployment guide does not name version $version"
# It travels without the sources: no command of the source tree.
if source_only="$(grep -nE 'scripts/|cmake --|ctest|build/' "$work/module/share/doc/brennoquax/deployment.md")"; then
  fail "the deployment guide names commands of the source tree:"$'\n'"$source_only"
fi

cmake --install "$build" --prefix "$work/tools" --component tools --strip >/dev/null
expect_files "$work/tools" "$tools_files"

if [ -n "$python_files" ]; then
  cmake --install "$build" --prefix "$work/python" --component python --strip >/dev/null
  expect_files "$work/python" "$python_files"
fi
if [ -n "$xcos_files" ]; then
  cmake --install "$build" --prefix "$work/xcos" --component xcos --strip >/dev/null
  expect_files "$work/xcos" "$xcos_files"
fi

cmake --install "$build" --prefix "$work/all" --strip >/dev/null
expect_files "$work/all" "$layout_files"
expected_demo="$(run "$build/bin")"
[ -n "$expected_demo" ] || fail "the build tree's simhost demo printed nothing"

man_page="$(grep -E '^share/man/man1/' <<<"$layout_files" || true)"
if [ -n "$man_page" ]; then
  # The installed page names this version and has a section for each command
  # (tests/docs/check_manual.sh checks its options against the help).
  grep -q "^\.TH SIMHOST 1 .* \"simhost $version\"" "$work/all/$man_page" ||
    fail "$man_page does not name simhost $version"
  commands="$(run "$build/bin" --help | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }')"
  [ -n "$commands" ] || fail "simhost --help lists no commands"
  for command in $commands; do
    grep -q "^\.SS $command\$" "$work/all/$man_page" ||
      fail "$man_page lacks the options of '$command'"
  done
fi

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
rm -rf "$work/package/_CPack_Packages"
shopt -s nullglob
packages=("$work"/package/brennoquax-"$version"-*.{tar.gz,zip})
shopt -u nullglob
((${#packages[@]} == 1)) || fail "expected one package, found: ${packages[*]:-none}"
cmake -DDIR="$work/package" -P "$checksums" >/dev/null
[ "$(wc -l <"$work/package/SHA256SUMS")" -eq 1 ] || fail "SHA256SUMS does not list one package"
(cd "$work/package" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not verify"
# A copy with one byte changed must fail the check.
mkdir "$work/changed"
cp "$work/package/SHA256SUMS" "${packages[0]}" "$work/changed/"
changed="$work/changed/${packages[0]##*/}"
printf '\x5a' | dd of="$changed" bs=1 seek=100 count=1 conv=notrunc 2>/dev/null
if (cd "$work/changed" && sha256sum --check --quiet SHA256SUMS >/dev/null 2>&1); then
  fail "SHA256SUMS verifies a changed package"
fi
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "${packages[0]}")
unpacked="$(echo "$work"/unpacked/*/)"
[ -d "$unpacked" ] || fail "the package holds no top folder"
[ "$(files "$unpacked")" = "$(files "$work/all")" ] ||
  fail "the package differs from the installed tree"

for tree in "$work/all" "$unpacked"; do
  bin="$tree/$(dirname "$simhost_path")"
  got="$(run "$bin" --version | tr -d '\r')"
  [ "$(head -n 1 <<<"$got")" = "simhost $version" ] &&
    [[ "$(tail -n 1 <<<"$got")" == "module "*"$module, version $version" ]] ||
    fail "$tree: simhost --version says '$got'"
  got="$(run "$bin" demo)"
  [ "$got" = "$expected_demo" ] || fail "$tree: simhost demo printed:"$'\n'"$got"
done

help_jar="$(grep -E '^share/scilab/.*/jar/[^/]*\.jar$' <<<"$xcos_files" || true)"
if [ -n "$help_jar" ]; then
  # The help pages of the block and of the diagram functions, built.
  pages="$(cmake -E tar tf "$unpacked/$help_jar")"
  for page in BRENNOQUAX.html brennoquax_diagram.html; do
    grep -q "/$page\$" <<<"$pages" || fail "$help_jar has no $page:"$'\n'"$pages"
  done
fi

if [ -n "$scilab" ]; then
  # The toolbox from the unpacked package in a fresh Scilab, elsewhere.
  mkdir "$work/elsewhere" "$work/scilab-home"
  (cd "$work/elsewhere" && env -u DISPLAY HOME="$work/scilab-home" SCIHOME="$work/scilab-home" \
    TMPDIR="$work/scilab-home" BQX_TOOLBOX="$unpacked/$(dirname "$toolbox_path")" \
    BQX_XCOS_OUT="$work/elsewhere" "$scilab" -nb -quit -f "$toolbox_test" </dev/null \
    >"$work/toolbox.log" 2>&1) || fail "the unpacked toolbox's diagram failed:"$'\n'"$(cat "$work/toolbox.log")"
  grep -q "^brennoquax: the Xcos palette is skipped: " "$work/toolbox.log" ||
    fail "the unpacked toolbox did not note the skipped palette:"$'\n'"$(cat "$work/toolbox.log")"
  run "$unpacked/$(dirname "$simhost_path")" run --fl 24 --width 3 --in "$work/elsewhere/toolbox.in.csv" \
    --out "$work/elsewhere/toolbox.simhost.csv"
  cmp -s "$work/elsewhere/toolbox.out.csv" "$work/elsewhere/toolbox.simhost.csv" ||
    fail "the unpacked toolbox's words differ from the unpacked simhost's"
  echo "the unpacked toolbox ran its diagram from a folder of its own: $(($(wc -l \
    <"$work/elsewhere/toolbox.out.csv") - 1)) elements, every word as simhost's"
fi

# Every binary of the install: the module, simhost, the host libraries and
# the Xcos block's library.
shipped=()
while read -r file; do
  case "$file" in share/* | *.py | *.pyi | */py.typed) ;; *) shipped+=("$work/all/$file") ;; esac
done <<<"$layout_files"
list="$(IFS='|'; echo "${shipped[*]}")"
# shellcheck disable=SC2086 # the tool argument is one word
cmake $path_tool "-DFILES=$list" "-DMODULE=$work/all/$module_path" "-DFORBIDDEN=$forbidden" \
  -P "$here/check_no_build_paths.cmake" >/dev/null
echo "installed, packaged and ran ${packages[0]##*/}"
