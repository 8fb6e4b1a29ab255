#!/usr/bin/env bash
# tools/packages.sh against a fake dpkg-query, apt-get and id: nothing missing
# is silent and installs nothing; as root, apt-get update once and install of
# exactly the missing names; otherwise the one command line and a failure.
# And the README's line for installing by hand names the same packages.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
script="$root/tools/packages.sh"
fails=0
bad() { echo "FAIL [packages]: $*" >&2; fails=$((fails + 1)); }

tmp="$(mktemp -d "${TMPDIR:-/tmp}/kt_packages.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
# dpkg-query -W -f=FORMAT NAMES...: "ii" for the names in $FAKE_INSTALLED and
# those apt-get installed (in $FAKE_LOG), "rc" (removed, configuration left)
# for those in $FAKE_REMOVED, nothing for others.
cat >"$tmp/bin/dpkg-query" <<'FAKE'
#!/bin/sh
shift 2
rc=0
for n in "$@"; do
    case " $FAKE_INSTALLED $(sed -n 's/^apt-get install -y -q//p' "$FAKE_LOG" | tr '\n' ' ') " in
    *" $n "*) echo "+$n ii "; continue ;;
    esac
    case " $FAKE_REMOVED " in *" $n "*) echo "+$n rc "; continue ;; esac
    echo "dpkg-query: no packages found matching $n" >&2
    rc=1
done
exit $rc
FAKE
# apt-get: logs its call; an install fails with $FAKE_INSTALL_FAILS set, and a
# name in $FAKE_VIRTUAL is taken but never listed by dpkg-query.
cat >"$tmp/bin/apt-get" <<'FAKE'
#!/bin/sh
[ "$1" != install ] || [ -z "${FAKE_INSTALL_FAILS:-}" ] || exit 100
line="apt-get $*"
for v in ${FAKE_VIRTUAL:-}; do line="$(echo "$line" | sed "s/ $v\b//")"; done
echo "$line" >>"$FAKE_LOG"
FAKE
printf '#!/bin/sh\necho "$FAKE_UID"\n' >"$tmp/bin/id"
chmod +x "$tmp/bin/"*

cat >"$tmp/list.txt" <<'LIST'
# a comment line
g++
cmake      # with a comment
  tmux
libfoo-dev

procps
LIST

# run UID INSTALLED REMOVED: the script on the list; its output in $out, the
# apt-get calls in $log, its exit code in $rc.
run() {
    : >"$tmp/log"
    out="$(PATH="$tmp/bin:$PATH" FAKE_UID="$1" FAKE_INSTALLED="$2" FAKE_REMOVED="${3:-}" \
        FAKE_LOG="$tmp/log" sh "$script" "$tmp/list.txt" 2>&1)"
    rc=$?
    log="$(cat "$tmp/log")"
}

# The names, comments and blanks dropped.
[[ "$(sh "$script" --names "$tmp/list.txt" | tr '\n' ' ')" == "g++ cmake tmux libfoo-dev procps " ]] ||
    bad "names: $(sh "$script" --names "$tmp/list.txt" | tr '\n' ' ')"

# Nothing missing: silent, no apt-get, also not as an ordinary user.
for uid in 0 1000; do
    run "$uid" "g++ cmake tmux libfoo-dev procps"
    [[ $rc == 0 && -z "$out" && -z "$log" ]] || bad "nothing missing, uid $uid: rc $rc, '$out', '$log'"
done

# As root: update once, then exactly the missing ones (a removed one among them).
run 0 "g++ tmux" "procps"
[[ $rc == 0 ]] || bad "root: rc $rc: $out"
[[ "$log" == $'apt-get update -q\napt-get install -y -q cmake libfoo-dev procps' ]] || bad "root: apt-get calls: $log"
grep -qF "Installing missing Debian packages: cmake libfoo-dev procps" <<<"$out" || bad "root: no notice: $out"

# A failed install fails the make; so does a name dpkg never lists afterwards.
FAKE_INSTALL_FAILS=1 run 0 "g++ cmake tmux procps"
[[ $rc != 0 ]] || bad "a failed apt-get install was taken for success"
FAKE_VIRTUAL=libfoo-dev run 0 "g++ cmake tmux procps"
[[ $rc != 0 ]] && grep -qF "names libfoo-dev, not installed under that name" <<<"$out" ||
    bad "a virtual name: rc $rc: $out"

# Not root: no apt-get, the one command line, a failure.
run 1000 "g++ cmake procps"
[[ $rc != 0 && -z "$log" ]] || bad "user: rc $rc, apt-get calls '$log'"
grep -qxF "    sudo apt-get update && sudo apt-get install -y tmux libfoo-dev" <<<"$out" ||
    bad "user: no command line to run: $out"

# KT_SKIP_PACKAGES=1 leaves the check out.
KT_SKIP_PACKAGES=1 run 0 ""
[[ $rc == 0 && -z "$log" ]] || bad "KT_SKIP_PACKAGES: rc $rc, '$log'"

# The README's line names exactly the packages of the list, in its order.
readme_line="$(grep -E '^ +(apt-get update && )?apt-get install -y ' "$root/README.md" | head -n 1 |
    sed -E 's/^ +(apt-get update && )?apt-get install -y //')"
list_line="$(sh "$script" --names | tr '\n' ' ' | sed 's/ $//')"
[[ "$readme_line" == "$list_line" ]] ||
    bad "README line '$readme_line' differs from debian-packages.txt: '$list_line'"

((fails == 0)) || exit 1
echo "PASS [packages]"
