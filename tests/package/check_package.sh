#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as Debian's own
# tools and a user would:
#   - the file list of the unpacked package, and its control fields;
#   - desktop-file-validate, appstreamcli validate, man --warnings on each
#     page, the icons' sizes, lintian (errors and warnings fail);
#   - the unpacked Paginor (finding its packer beside it, with an empty PATH)
#     and Pagiview on the sample;
#   - as root, where the package is not installed yet: apt-get install, the
#     installed Paginor from PATH on the sample, Pagidesk started offscreen
#     with the desktop entry's command and a file, apt-get purge, and no file
#     of the package left. A trap purges the package if a step fails midway.
#
#   tests/package/check_package.sh [BUILD_DIR]    (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
sample="$here/samples/sample_1251.txt"
app_id=org.example.Pagidesk

scratch="$(mktemp -d "${TMPDIR:-/tmp}/check_package.XXXXXX")"
installed_by_us=0
cleanup() {
  if [ "$installed_by_us" = 1 ] && dpkg-query -W -f='${Status}' pagitools 2>/dev/null |
      grep -q 'ok installed'; then
    echo "check_package: removing the package after a failure" >&2
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=120 pagitools \
      >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "check_package: FAIL: $*" >&2
  exit 1
}
step() { echo "check_package: $*"; }

# --- the package -----------------------------------------------------------
step "building the package"
rm -f "$build"/pagitools_*.deb
(cd "$build" && cpack --config CPackConfig.cmake -G DEB >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/pagitools_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack wrote no single pagitools_*.deb"
deb="${debs[0]}"
step "package: $deb"

for field in Package Version Architecture Maintainer Section Priority Depends Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "control field $field is empty"
done
[ "$(dpkg-deb -f "$deb" Section)" = text ] || fail "section is not text"
[ "$(dpkg-deb -f "$deb" Priority)" = optional ] || fail "priority is not optional"
# dpkg-shlibdeps names the libraries the programs load, with their versions.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6 libqt6widgets6; do
  [[ "$depends" == *"$lib ("* ]] || fail "Depends lacks $lib: $depends"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
actual="$(cd "$root" && find . ! -type d | sed 's|^\./|/|' | LC_ALL=C sort)"
expected="$(LC_ALL=C sort <<EOF
/usr/bin/Pagidesk
/usr/bin/Paginor
/usr/bin/Pagiview
/usr/bin/cmdSquozen
/usr/share/applications/$app_id.desktop
/usr/share/doc/pagitools/README.md
/usr/share/doc/pagitools/changelog.gz
/usr/share/doc/pagitools/copyright
$(cd "$here/docs" && ls -1 -- *.md *.png | sed 's|^|/usr/share/doc/pagitools/docs/|')
/usr/share/icons/hicolor/16x16/apps/pagidesk.png
/usr/share/icons/hicolor/22x22/apps/pagidesk.png
/usr/share/icons/hicolor/24x24/apps/pagidesk.png
/usr/share/icons/hicolor/32x32/apps/pagidesk.png
/usr/share/icons/hicolor/48x48/apps/pagidesk.png
/usr/share/icons/hicolor/64x64/apps/pagidesk.png
/usr/share/icons/hicolor/128x128/apps/pagidesk.png
/usr/share/icons/hicolor/256x256/apps/pagidesk.png
/usr/share/icons/hicolor/scalable/apps/pagidesk.svg
/usr/share/lintian/overrides/pagitools
/usr/share/man/man1/Pagidesk.1.gz
/usr/share/man/man1/Paginor.1.gz
/usr/share/man/man1/Pagiview.1.gz
/usr/share/man/man1/cmdSquozen.1.gz
/usr/share/metainfo/$app_id.metainfo.xml
EOF
)"
[ "$actual" = "$expected" ] ||
  fail "file list differs (- expected, + packaged):
$(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
for program in Pagidesk Paginor Pagiview cmdSquozen; do
  [ -x "$root/usr/bin/$program" ] || fail "$program is not executable"
  file -b "$root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done

# --- metadata, pages, icons --------------------------------------------------
step "validating the desktop entry and the metadata"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" ||
  fail "desktop-file-validate"
grep -qx 'Exec=Pagidesk %F' "$root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not hand its files to Pagidesk"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"

step "checking the manual pages"
# Each page names every option and environment variable of its program.
declare -A must_name=(
  [Paginor]='/p /P /r /R /l /L /t /e /E /dbg TMPDIR PATH PAGINOR_JOBS EXIT.STATUS EXAMPLES Готово.'
  [cmdSquozen]='-s -d -c -o -h ERROR_COUNT_OFFSET_TOO_LARGE EXIT.STATUS ENVIRONMENT EXAMPLES'
  [Pagiview]='check text pages --cp --lines --width --help EXIT.STATUS ENVIRONMENT EXAMPLES'
  [Pagidesk]='FILE PATH TMPDIR PAGINOR_JOBS EXIT.STATUS EXAMPLES'
)
for program in "${!must_name[@]}"; do
  page="$root/usr/share/man/man1/$program.1.gz"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/page.txt" 2>"$scratch/page.err" ||
    fail "man -l $program.1.gz failed: $(cat "$scratch/page.err")"
  [ ! -s "$scratch/page.err" ] || fail "man warns on $program.1.gz: $(cat "$scratch/page.err")"
  for word in ${must_name[$program]}; do
    grep -q -- "$word" "$scratch/page.txt" || fail "$program(1) does not mention $word"
  done
done

for png in "$root"/usr/share/icons/hicolor/*x*/apps/pagidesk.png; do
  size="$(basename "$(dirname "$(dirname "$png")")")"
  file -b "$png" | grep -q "PNG image data, ${size/x/ x }," || fail "icon $size is not a $size PNG"
done

if command -v lintian >/dev/null; then
  step "lintian"
  lintian_rc=0
  lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || lintian_rc=$?
  grep -v 'running with root privileges' "$scratch/lintian.log" || true
  [ "$lintian_rc" -eq 0 ] || fail "lintian reports errors or warnings"
fi

# --- the unpacked programs ---------------------------------------------------
step "running the unpacked programs on the sample"
work="$scratch/work"
mkdir -p "$work"
# No PATH at all: the formatter finds its packer beside its own file.
(cd "$work" && env PATH=/nonexistent "$root/usr/bin/Paginor" "$sample" unpacked.sqz /p 0 /r 2 /l 25 \
  >paginor.log 2>&1) || { cat "$work/paginor.log" >&2; fail "unpacked Paginor failed"; }
"$root/usr/bin/Pagiview" check "$work/unpacked.sqz" >"$work/check.log" ||
  fail "unpacked Pagiview check: $(cat "$work/check.log")"
grep -q ': OK, 1 chunks, ' "$work/check.log" || fail "unexpected check: $(cat "$work/check.log")"
"$root/usr/bin/Pagiview" pages "$work/unpacked.sqz" --lines 8 >"$work/pages.txt" ||
  fail "unpacked Pagiview pages"
grep -q '^Screen 1$' "$work/pages.txt" || fail "Pagiview pages shows no screen"
# The packaged, stripped programs give the same container as the build's.
(cd "$work" && "$build/bin/Paginor" "$sample" built.sqz /p 0 /r 2 /l 25 >/dev/null 2>&1) ||
  fail "the build's Paginor failed"
cmp -s "$work/unpacked.sqz" "$work/built.sqz" || fail "the packaged Paginor writes another container"

# --- installed ---------------------------------------------------------------
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  step "not root: installing the package is not checked"
  step "OK"
  exit 0
fi
if dpkg-query -W -f='${Status}' pagitools 2>/dev/null | grep -q 'ok installed'; then
  step "pagitools is installed already: leaving it alone, installing is not checked"
  step "OK"
  exit 0
fi

step "installing with apt-get"
installed_by_us=1
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$deb" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "apt-get install"; }
dpkg -L pagitools >"$scratch/installed.txt"
# Paths that dpkg is told not to install on this machine (path-exclude).
excluded=()
while read -r key pattern; do
  [ "$key" = path-exclude ] && excluded+=("${pattern#=}")
done < <(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | sed 's/=/ /')
is_excluded() {
  local p
  for p in "${excluded[@]}"; do
    # shellcheck disable=SC2053  # the pattern is a glob
    [[ "$1" == $p ]] && return 0
  done
  return 1
}
while read -r path; do
  [ -d "$path" ] || [ -e "$path" ] || is_excluded "$path" || fail "installed package lacks $path"
done <"$scratch/installed.txt"
grep -qx /usr/bin/Paginor "$scratch/installed.txt" || fail "dpkg -L lacks /usr/bin/Paginor"

step "formatting the sample with the installed Paginor from PATH"
(cd "$work" && PATH=/usr/bin:/bin && [ "$(command -v Paginor)" = /usr/bin/Paginor ] &&
  Paginor "$sample" installed.sqz /p 0 /r 2 /l 25 >installed.log 2>&1) ||
  { cat "$work/installed.log" >&2 || true; fail "installed Paginor from PATH failed"; }
cmp -s "$work/installed.sqz" "$work/built.sqz" || fail "the installed Paginor writes another container"
Pagiview check "$work/installed.sqz" >/dev/null || fail "installed Pagiview check"
man -w Paginor 2>/dev/null | grep -q '^/usr/share/man/man1/Paginor.1.gz$' ||
  is_excluded /usr/share/man/man1/Paginor.1.gz || fail "man does not find Paginor(1)"

step "starting the installed Pagidesk with the desktop entry's command"
read -ra exec_words <<<"$(sed -n 's/^Exec=//p' "/usr/share/applications/$app_id.desktop")"
for i in "${!exec_words[@]}"; do
  [ "${exec_words[$i]}" = %F ] && exec_words[$i]="$sample"
done
# It runs until it is closed; still running after the time given means it
# started (the list's handling of the file is covered by the Qt tests).
mkdir -m 700 "$scratch/runtime"
set +e
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
  XDG_RUNTIME_DIR="$scratch/runtime" timeout 5 "${exec_words[@]}" >pagidesk.log 2>&1)
rc=$?
set -e
[ "$rc" -eq 124 ] || { cat "$work/pagidesk.log" >&2; fail "Pagidesk ended with $rc instead of running"; }

step "removing with apt-get purge"
apt-get purge -y -qq -o DPkg::Lock::Timeout=120 pagitools >"$scratch/purge.log" 2>&1 ||
  { cat "$scratch/purge.log" >&2; fail "apt-get purge"; }
installed_by_us=0
! dpkg-query -W -f='${Status}' pagitools 2>/dev/null | grep -q 'ok installed' ||
  fail "pagitools is still installed"
while read -r path; do
  if [ ! -d "$path" ] && [ -e "$path" ]; then fail "$path is left after the purge"; fi
done <"$scratch/installed.txt"
[ ! -e /usr/share/doc/pagitools ] || fail "/usr/share/doc/pagitools is left after the purge"
step "OK"
