#!/usr/bin/env bash
# Installs what the browser tests need from the npm registry (puppeteer-core,
# pinned in package-lock.json) into node_modules beside this script: once,
# and again only when the lock file changes. ctest runs it as the fixture of
# the browser tests; .ci/run runs it before the tests.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.kt-lock-stamp
fresh() { [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; }
fresh && exit 0
if ! command -v npm >/dev/null; then
  # Debian's nodejs comes without npm (see debian-packages.txt).
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q npm ||
      { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q npm; }
  else
    echo "browser tests: npm is missing: sudo apt-get install -y npm" >&2
    exit 1
  fi
fi
# Two builds (or ctest runs) may get here at once: one installs, the other waits.
exec 9>.npm-ci.lock
flock 9
fresh && exit 0
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
