#!/usr/bin/env bash
# check_install.sh --build DIR --version V --module FILE --simhost FILE
#                  --guide docs/deployment.md --layout linux|windows
#                  --checksums cmake/write_checksums.cmake
#                  --path-check -DREADELF=...|-DOBJDUMP=...
#                  --forbidden "DIR|DIR" -- [EMULATOR...]
#
# Installs the build's components into temporary prefixes and checks what
# lands there against the layout the deployment guide shows for the platform
# (its block after "<!-- layout: LAYOUT -->"): the module component holds the
# module and the deployment guide alone, the tools component the rest, the
# whole install exactly the layout. The manual page, where the layout has one,
# documents every command, and the deployment guide names no command of the
# source tree. The package holds the same tree, and SHA256SUMS
# written beside it verifies it and fails on a changed byte. In the whole
# installed tree and in the unpacked package, `simhost --version` names the
# version of simhost and of the module it finds, and `simhost demo` (through EMULATOR, e.g. Wine) prints what the
# build tree's simhost prints. Installed binaries carry no build-tree path.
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
  --) shift; break ;;
  *) echo "check_install.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
emulator=("$@")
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
tools_files="$(grep -vxF "$module_files" <<<"$layout_files")"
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

# Every binary of the install: the module, simhost and the host libraries.
shipped=()
while read -r file; do
  case "$file" in share/*) ;; *) shipped+=("$work/all/$file") ;; esac
done <<<"$layout_files"
list="$(IFS='|'; echo "${shipped[*]}")"
# shellcheck disable=SC2086 # the tool argument is one word
cmake $path_tool "-DFILES=$list" "-DMODULE=$work/all/$module_path" "-DFORBIDDEN=$forbidden" \
  -P "$here/check_no_build_paths.cmake" >/dev/null
echo "installed, packaged and ran ${packages[0]##*/}"
