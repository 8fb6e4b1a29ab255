#!/usr/bin/env bash
# The Debian package on this machine, as a user meets it: the package is built
# from this build (make package's CPack configuration), checked by lintian
# (no error), and installed with apt-get. A new user with an empty home then
# starts `kartotek` in a terminal: the collection folder ~/Kartothek is made
# with the example database, said in one line; a new card is added; the next
# start shows it; `kartei list` in ~/Kartothek lists it; man finds both pages;
# `kartotek --version` answers. Removing the package (apt-get remove, that
# is dpkg -r) leaves the collection folder byte for byte.
#
# Needs root (installs a package, makes a user). The machine is left as it
# was found: the package, any package apt-get brought with it, the user, its
# home and its tmux server go again, whatever happened. Skipped (exit 77,
# saying why) without root, without a tool it needs, or where px-kartothek is
# installed already.
source "$(dirname "$0")/lib.sh"

skip() {
    echo "SKIP [$E2E_NAME]: $*"
    exit 77
}
[[ "$(id -u)" == 0 ]] || skip "needs root: it installs the package and makes a user"
PATH="$PATH:/usr/sbin:/sbin"
missing=()
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps apt-get useradd userdel runuser flock lintian man tmux; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
((${#missing[@]} == 0)) || skip "missing: ${missing[*]}"
# One package test at a time on a machine: another build's would install and
# remove the same package under this one.
exec 9>/tmp/px-kartothek-package-test.lock
flock -w 480 9 || skip "another package test has held the machine's package for 8 minutes"
if [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' px-kartothek 2>/dev/null)" != "" &&
    "$(dpkg-query -W -f='${db:Status-Abbrev}' px-kartothek 2>/dev/null)" != "un " ]]; then
    skip "px-kartothek is installed on this machine already"
fi
for f in /usr/bin/kartotek /usr/bin/kartei; do
    [[ -e "$f" ]] && skip "$f exists already"
done

dist="$(cd "${1:?distribution folder}" && pwd)"
build="$(dirname "$dist")"
[[ -f "$build/CPackConfig.cmake" ]] || { echo "FAIL [$E2E_NAME]: no CPackConfig.cmake in $build" >&2; exit 1; }
e2e_init "$dist"
chmod 755 "$WORK"

USER_NAME="ktpkg$$"
USER_HOME=""
BEFORE="$WORK/packages.before"
ADDED="$WORK/packages.added"
dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' | awk '$2 == "ii" { print $1 }' | sort >"$BEFORE"
apt_get() { apt-get -o DPkg::Lock::Timeout=600 -q "$@"; }

package_cleanup() {
    # The user's tmux server first: its processes run as that user.
    if id "$USER_NAME" >/dev/null 2>&1; then
        _tmux kill-server >/dev/null 2>&1 || true
    fi
    if dpkg-query -W -f='${db:Status-Abbrev}' px-kartothek 2>/dev/null | grep -q '^[ir]'; then
        DEBIAN_FRONTEND=noninteractive apt_get purge -y px-kartothek >/dev/null 2>&1 || true
    fi
    # Packages apt-get brought along with it (noted right after the install,
    # so what others install meanwhile stays).
    local extra=""
    [[ -f "$ADDED" ]] && extra="$(grep -vx px-kartothek "$ADDED")"
    if [[ -n "$extra" ]]; then
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive apt_get purge -y $extra >/dev/null 2>&1 || true
    fi
    if id "$USER_NAME" >/dev/null 2>&1; then
        userdel -r "$USER_NAME" >/dev/null 2>&1 || userdel "$USER_NAME" >/dev/null 2>&1 || true
    fi
    [[ -n "$USER_HOME" ]] && rm -rf "$(dirname "$USER_HOME")"
    e2e_cleanup
}
trap package_cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- the package: built, checked, installed -----------------------------------------
(cd "$WORK" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1) ||
    fail "cpack: $(tail -5 "$WORK/cpack.log")"
deb="$(ls "$WORK"/pkg/px-kartothek_*_*.deb 2>/dev/null | head -n 1)"
[[ -n "$deb" ]] || fail "no px-kartothek_VERSION_ARCH.deb in $WORK/pkg"
version="$("$dist/ktmain" --version)"
[[ "$(basename "$deb")" == "px-kartothek_${version#PX-KARTOTHEK }_$(dpkg --print-architecture).deb" ]] ||
    fail "package file name $(basename "$deb")"
dpkg-deb -f "$deb" Recommends | grep -qw cups-client || fail "cups-client is not recommended"
dpkg-deb -f "$deb" Depends | grep -q libncursesw || fail "no dependency from the shared libraries: $(dpkg-deb -f "$deb" Depends)"
lintian_out="$(lintian --fail-on error "$deb" 2>&1)" || fail "lintian: $lintian_out"
echo "lintian: ${lintian_out:-no tags}" | grep -v 'root privileges'

DEBIAN_FRONTEND=noninteractive apt_get install -y --no-install-recommends "$deb" >"$WORK/apt.log" 2>&1 ||
    fail "apt-get install: $(tail -5 "$WORK/apt.log")"
dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' | awk '$2 == "ii" { print $1 }' | sort |
    comm -13 "$BEFORE" - >"$ADDED"

# --- a new user with an empty home --------------------------------------------------
parent="$(mktemp -d /tmp/kt_pkg_home.XXXXXX)"
chmod 755 "$parent"
USER_HOME="$parent/$USER_NAME"
useradd -m -d "$USER_HOME" -s /bin/sh "$USER_NAME" || fail "useradd"
chown -R "$USER_NAME" "$E2E_STATE"
as_user() {
    runuser -u "$USER_NAME" -- env -i HOME="$USER_HOME" USER="$USER_NAME" LOGNAME="$USER_NAME" \
        PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
}
# The terminal, and every program in it, belongs to the user.
_tmux() { as_user tmux -L "$E2E_SOCKET" "$@"; }
collection="$USER_HOME/Kartothek"

start kartotek
wait_row 24 "$MENU_BAR"
wait_row 10 "H0-001"
wait_row 6 "1 von allen"
[[ -f "$collection/KARTOTEK.KTD" && -f "$collection/Kartotek.PRO" ]] || fail "no collection in $collection"
[[ "$(stat -c %U "$collection/KARTOTEK.KTD")" == "$USER_NAME" ]] || fail "the collection is not the user's"
cmp -s "$collection/KARTOTEK.KTD" /usr/share/px-kartothek/KARTOTEK.KTD || fail "the example database differs"

send F4
wait_row 1 "ERFASSEN"
send_text "PKG-1"
wait_row 10 "PKG-1"
send Enter Enter
send_text "Paketwagen"
wait_row 11 "Paketwagen"
send Escape
wait_row_gone 1 "ERFASSEN"
wait_row 6 "51 von allen"
end_program "first run"
# Joined where the terminal wrapped the line.
_tmux capture-pane -p -J -t "$E2E_TARGET" |
    grep -qF "PX-KARTOTHEK: Ihre Sammlung liegt in $collection (neu angelegt)." ||
    fail "the first start did not say where the collection is"

# --- the next start: the card is there, nothing is made again -----------------------
stop
start kartotek
wait_row 24 "$MENU_BAR"
wait_row 11 "Paketwagen"
wait_row 6 "51 von allen"
end_program "second run"
_tmux capture-pane -p -J -t "$E2E_TARGET" | grep -qF "neu angelegt" && fail "the second start made the collection again"

listing="$(cd "$collection" && as_user kartei list KARTOTEK 2>&1)" || fail "kartei list: $listing"
grep -q "PKG-1.*Paketwagen" <<<"$listing" || fail "kartei list lacks the card: $listing"
pages="$(as_user man -w kartotek kartei 2>&1)" || fail "man -w: $pages"
[[ "$(grep -c '/man1/' <<<"$pages")" == 2 ]] || fail "man -w: $pages"
[[ "$(as_user kartotek --version)" == "$version" ]] || fail "kartotek --version: $(as_user kartotek --version 2>&1)"

# --- removed: the collection stays as it was ----------------------------------------
snapshot() { (cd "$collection" && find . -printf '%p %s %m %U\n' | sort && find . -type f -exec sha256sum {} + | sort); }
kept="$(snapshot)"
# apt-get's remove is dpkg -r, waiting while another install holds dpkg's lock.
DEBIAN_FRONTEND=noninteractive apt_get remove -y px-kartothek >"$WORK/dpkg.log" 2>&1 ||
    fail "removing the package: $(tail -5 "$WORK/dpkg.log")"
[[ ! -e /usr/bin/kartotek && ! -e /usr/share/px-kartothek ]] || fail "dpkg -r left the programs"
[[ "$(snapshot)" == "$kept" ]] || fail "removing the package changed the collection"
echo "PASS [$E2E_NAME]"
