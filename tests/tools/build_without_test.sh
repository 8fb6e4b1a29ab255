#!/usr/bin/env bash
# A packager's machine without the tools of the tests: CMake configures with
# GoogleTest, chromium and node missing, and the tests that need them are
# skipped with a line naming the missing tool instead of failing.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "FAIL [build_without]: $*" >&2; exit 1; }
command -v cmake >/dev/null || fail "no cmake"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

# A program path that does not exist stands for a program that is missing.
cmake -S "$root" -B "$dir" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DKT_CHROMIUM="$dir/no/chromium" -DKT_NODE="$dir/no/node" >"$dir/configure.log" 2>&1 ||
    fail "configure failed: $(tail -5 "$dir/configure.log")"
grep -qF "GoogleTest not found" "$dir/configure.log" || fail "configure did not say GoogleTest is missing"

out="$(cd "$dir" && ctest -V -R '^(unit_tests|browser)$' 2>&1)"
grep -qF "SKIP [unit_tests]: GoogleTest missing (Debian package libgtest-dev)" <<<"$out" ||
    fail "no skip line for the unit tests: $out"
grep -qF "SKIP [browser]: chromium (Debian package chromium) and node (Debian package nodejs) missing" <<<"$out" ||
    fail "no skip line for the browser tests: $out"
grep -qE '2 tests? skipped|Not Run|Skipped' <<<"$out" || fail "the tests did not count as skipped: $out"
grep -q 'tests passed, 0 tests failed' <<<"$out" || fail "a skipped test failed: $out"
echo "build_without: configured without GoogleTest, chromium and node; their tests skipped"
