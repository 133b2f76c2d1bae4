# What .ci/run and tests/windows/check.sh share; sourced by both, from the
# clone's root.

# need PACKAGE...: installs with apt-get the Debian packages that this
# machine lacks, which needs root; a package with an architecture
# (wine32:i386) adds that architecture first.
need() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs ${missing[*]}: run this as root to have them installed with apt-get" >&2
    return 1
  fi
  echo "installing ${missing[*]} with apt-get"
  for pkg in "${missing[@]}"; do
    case $pkg in
      *:*) dpkg --print-foreign-architectures | grep -qx "${pkg#*:}" || dpkg --add-architecture "${pkg#*:}" ;;
    esac
  done
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# The demonstration's three lines, as it prints them on Linux.
demo_lines=$'mese riletto: 1\nnominativo: brondilo morvek\npi: 3.14'

# prints_demo_lines WHAT: fails, naming WHAT, unless the last three lines of
# standard input, less any CR, are the demonstration's.
prints_demo_lines() {
  local got
  got=$(tail -n 3 | tr -d '\r')
  [ "$got" = "$demo_lines" ] || { echo "$1 printed: $got" >&2; return 1; }
}

# The functions that the shared library and the DLL export, sorted, each
# followed by a space: those that the public header declares with
# FILESTESTO_API (the symbol map, cmake/filesTesto.map, must list the same).
exported_functions=$(sed -nE 's/^FILESTESTO_API [^(]*[ *]([A-Za-z0-9_]+)\(.*/\1/p' src/filesTesto.h | sort | tr '\n' ' ')
