#!/bin/sh
# Installs the Debian packages of debian-packages.txt that are missing, before
# make run and make test. Nothing missing: silent and quick (one dpkg-query).
# As root: apt-get update once, then apt-get install -y of exactly what is
# missing. Otherwise: stops with the one command line to run.
#
#   tools/packages.sh [LIST]        LIST defaults to debian-packages.txt beside tools/
#   tools/packages.sh --names [LIST]  the package names, one a line
#
# KT_SKIP_PACKAGES=1 leaves the check out (a machine set up otherwise).
set -eu

here="$(cd "$(dirname "$0")/.." && pwd)"
names_only=0
if [ "${1:-}" = --names ]; then
    names_only=1
    shift
fi
list="${1:-$here/debian-packages.txt}"
[ -r "$list" ] || { echo "packages: cannot read $list" >&2; exit 2; }

# One name a line; "#" starts a comment.
names="$(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list")"
if [ "$names_only" = 1 ]; then
    printf '%s\n' "$names"
    exit 0
fi
[ "${KT_SKIP_PACKAGES:-}" = 1 ] && exit 0
[ -n "$names" ] || exit 0

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "packages: no dpkg-query (not Debian?): install by hand what $list names" >&2
    exit 0
fi

# missing_of NAMES: those not installed (state "ii"); an unknown name is
# simply not listed. One dpkg-query and one awk, since make test runs this
# every time.
missing_of() {
    # shellcheck disable=SC2086  # one word per name
    {
        dpkg-query -W -f='+${Package} ${db:Status-Abbrev}\n' $1 2>/dev/null || true
        printf '%s\n' $1
    } | awk '/^\+/ { if ($2 == "ii") have[substr($1, 2)] = 1; next }
             !($0 in have) { out = out (out == "" ? "" : " ") $0 }
             END { print out }'
}
missing="$(missing_of "$names")"
[ -n "$missing" ] || exit 0

if [ "$(id -u)" != 0 ]; then
    echo "Missing Debian packages: $missing" >&2
    echo "Install them, then run make again:" >&2
    echo "    sudo apt-get update && sudo apt-get install -y $missing" >&2
    exit 1
fi

echo "Installing missing Debian packages: $missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q || { echo "packages: apt-get update failed" >&2; exit 1; }
# shellcheck disable=SC2086
apt-get install -y -q $missing || { echo "packages: apt-get install failed" >&2; exit 1; }
# A name apt-get takes but dpkg never lists (a virtual package) would be
# installed again on every run.
still="$(missing_of "$missing")"
if [ -n "$still" ]; then
    echo "packages: $list names $still, not installed under that name: use the real package's name" >&2
    exit 1
fi
