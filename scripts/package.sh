#!/usr/bin/env bash
# Builds the Debian package: sets up, builds into the folder given (default:
# build) and runs CPack, which writes DIR/pagitools_<version>_<arch>.deb.
#   scripts/package.sh [DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$dir"
rm -f "$here/$dir"/pagitools_*.deb
(cd "$here/$dir" && cpack --config CPackConfig.cmake -G DEB >/dev/null)
ls "$here/$dir"/pagitools_*.deb
