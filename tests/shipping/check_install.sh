#!/usr/bin/env bash
# check_install.sh --build DIR --version V --module FILE --simhost FILE
#                  --host-libs "A B C" --path-check -DREADELF=...|-DOBJDUMP=...
#                  --forbidden "DIR|DIR" -- [EMULATOR...]
#
# Installs the build's components into temporary prefixes and checks what
# lands there: the module component holds the module and its deployment note
# alone, the tools component simhost, the host libraries and the texts. In the
# whole installed tree and in the unpacked package, `simhost --version` names
# the version of simhost and of the module beside it, and `simhost demo` (through EMULATOR, e.g. Wine) prints what the
# build tree's simhost prints. Installed binaries carry no build-tree path.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
while (($#)); do
  case "$1" in
  --build) build="$2" ;;
  --version) version="$2" ;;
  --module) module="$2" ;;
  --simhost) simhost="$2" ;;
  --host-libs) read -r -a host_libs <<<"$2" ;;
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

# run TREE ARGS...: simhost of TREE/bin, through the emulator, with TREE/bin as
# its DLL folder.
run() {
  local bin="$1/bin"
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

cmake --install "$build" --prefix "$work/module" --component module --strip >/dev/null
expect_files "$work/module" "$(printf '%s\n' DEPLOYMENT.md "bin/$module")"
grep -q "^# brennoquax $version: deployment note" "$work/module/DEPLOYMENT.md" ||
  fail "DEPLOYMENT.md does not name version $version"
grep -q "Imported routines" "$work/module/DEPLOYMENT.md" ||
  fail "DEPLOYMENT.md lacks the imported routines"

cmake --install "$build" --prefix "$work/tools" --component tools --strip >/dev/null
expect_files "$work/tools" "$( (printf '%s\n' CHANGELOG.md README.md "bin/$simhost"
  printf 'bin/%s\n' "${host_libs[@]}") | LC_ALL=C sort)"

cmake --install "$build" --prefix "$work/all" --strip >/dev/null
expected_demo="$(run "$build")"
[ -n "$expected_demo" ] || fail "the build tree's simhost demo printed nothing"

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
shopt -s nullglob
packages=("$work"/package/brennoquax-"$version"-*.{tar.gz,zip})
shopt -u nullglob
((${#packages[@]} == 1)) || fail "expected one package, found: ${packages[*]:-none}"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "${packages[0]}")
unpacked="$(echo "$work"/unpacked/*/)"
[ -d "$unpacked" ] || fail "the package holds no top folder"
[ "$(files "$unpacked")" = "$(files "$work/all")" ] ||
  fail "the package differs from the installed tree"

for tree in "$work/all" "$unpacked"; do
  got="$(run "$tree" --version | tr -d '\r')"
  [ "$(head -n 1 <<<"$got")" = "simhost $version" ] &&
    [[ "$(tail -n 1 <<<"$got")" == "module "*"$module, version $version" ]] ||
    fail "$tree: simhost --version says '$got'"
  got="$(run "$tree" demo)"
  [ "$got" = "$expected_demo" ] || fail "$tree: simhost demo printed:"$'\n'"$got"
done

shipped=("$work/all/bin/$module" "$work/all/bin/$simhost")
for lib in "${host_libs[@]}"; do shipped+=("$work/all/bin/$lib"); done
list="$(IFS='|'; echo "${shipped[*]}")"
# shellcheck disable=SC2086 # the tool argument is one word
cmake $path_tool "-DFILES=$list" "-DMODULE=$work/all/bin/$module" "-DFORBIDDEN=$forbidden" \
  -P "$here/check_no_build_paths.cmake" >/dev/null
echo "installed, packaged and ran ${packages[0]##*/}"
