#!/usr/bin/env bash
# Builds the Debian package: sets up, builds the default preset into build/
# and runs its package preset, which writes build/pagitools_<version>_<arch>.deb.
#   scripts/package.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" default
rm -f "$here/build"/pagitools_*.deb
(cd "$here" && cpack --preset default >/dev/null)
ls "$here/build"/pagitools_*.deb
