#!/usr/bin/env bash
# Installs the Debian packages the project needs, where they are missing.
set -euo pipefail

# The window tests run on the offscreen platform, so no X server is needed;
# nothing finds a package through pkg-config.
packages=(
  build-essential cmake ninja-build
  googletest libgtest-dev libgmock-dev libbenchmark-dev  # tests, bench/
  clang libclang-rt-dev                                  # fuzz/ (scripts/fuzz.sh): libFuzzer of the default clang
  qt6-base-dev qt6-base-dev-tools libgl-dev              # frontend/ (moc, Qt's GL headers)
  fonts-dejavu-core fontconfig                           # the windows' faces; the preview test asks fontconfig
  qt6-translations-l10n                                  # Qt's own dialogs in Russian
  gzip lz4 time strace                                   # bench/ scripts
  scdoc librsvg2-bin file dpkg-dev lintian                # packaging/: manual pages, icons, the .deb
  desktop-file-utils appstream man-db                    # tests/package/check_package.sh
  hyphen-ru hyphen-en-us                                 # /t: the hyphenation patterns compiled into Paginor
  libhyphen-dev                                          # bench/hyphen_reference: a second reader of the same patterns
  libxml2-dev libzip-dev                                 # book/: FB2 and EPUB input
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
