# bash completion of simhost: its commands, the options of the command being
# written as its --help lists them, the values of --format and --override,
# and file names after the options that take a file. The commands and
# options come from the simhost being completed, so they are always its own.

# _simhost_listed SIMHOST [COMMAND]: the commands (without COMMAND) or the
# options that SIMHOST's help lists, one a line.
_simhost_listed() {
  local help
  help="$("$@" --help 2>/dev/null)" || return 0
  if (($# == 1)); then
    awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' <<<"$help"
  fi
  grep -oE '^  (-[a-z], )?--[a-z][a-z0-9-]*' <<<"$help" | grep -oE -- '--[a-z][a-z0-9-]*'
}

_simhost() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="" command="" word i
  ((COMP_CWORD > 0)) && prev="${COMP_WORDS[COMP_CWORD - 1]}"
  COMPREPLY=()
  case "$prev" in
  --format)
    mapfile -t COMPREPLY < <(compgen -W "csv npy raw" -- "$cur")
    return
    ;;
  --override)
    mapfile -t COMPREPLY < <(compgen -W "off double single" -- "$cur")
    return
    ;;
  --in | --out | --plot | --module | --gnuplot)
    compopt -o filenames 2>/dev/null || true
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
    ;;
  --fl | --width | --jobs | --steps-per-call | --element | --samples | --seed)
    return
    ;;
  esac
  local commands
  commands="$(_simhost_listed "${COMP_WORDS[0]}" | grep -v -- '^--')"
  for ((i = 1; i < COMP_CWORD; i++)); do
    word="${COMP_WORDS[i]}"
    if grep -qxF -- "$word" <<<"$commands"; then
      command="$word"
      break
    fi
  done
  if [ -z "$command" ] && [[ "$cur" != -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    return
  fi
  local options
  options="$(_simhost_listed "${COMP_WORDS[0]}" $command | grep -- '^--')"
  mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
}
complete -F _simhost simhost
