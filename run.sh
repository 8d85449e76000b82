#!/usr/bin/env bash
# Sets up, builds, and formats the bundled sample text into a container.
#   ./run.sh              format samples/sample_1251.txt into out/
#   ./run.sh ARGS...      run Paginor with ARGS
#   ./run.sh --gui        open the window program
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

bash scripts/setup.sh
bash scripts/build.sh >/dev/null  # the default preset, into build/
bin="$here/build/bin"

if [ "${1:-}" = "--gui" ]; then
  shift
  exec "$bin/Pagidesk" "$@"
fi
if [ $# -gt 0 ]; then
  exec "$bin/Paginor" "$@"
fi

mkdir -p out
input=samples/sample_1251.txt
output=out/sample_1251.txt_Scrollet_text1_dat.sqz
# The options the window passes by default: Win2Dos, remove spaces, 25 columns.
"$bin/Paginor" "$input" "$output" /r 2 /p 0 /l 25
echo
echo "Container written: $here/$output"
