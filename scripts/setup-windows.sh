#!/usr/bin/env bash
# Installs what the Windows build and its tests need, and cross-builds the Windows program's
# libraries (libogg, libvorbis with vorbisfile, libjpeg-turbo, libpng) from Debian's source packages
# with MinGW-w64 into a prefix; zlib is Debian's own Windows build (libz-mingw-w64-dev).
#
#   scripts/setup-windows.sh [cache-dir]      (default build/windows-deps)
#
# cache-dir/src/<package>/ holds the fetched sources, cache-dir/build/<package>/ the build trees,
# cache-dir/prefix/ the installed headers and static libraries. A library is built only when its
# stamp cache-dir/prefix/.<package>.built is missing. Idempotent and quiet when everything is there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=$(realpath -m "${1:-$root/build/windows-deps}")
prefix=$cache/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
source_packages=(libogg libvorbis libjpeg-turbo libpng1.6)

say() { echo "setup-windows: $*" >&2; }
die() { say "$*"; exit 1; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    die "need root or sudo for: $*"
  fi
}
# Waits for a dpkg or package-list lock that another apt run holds, instead of failing.
apt_wait=(-o DPkg::Lock::Timeout=600)

# ---- Debian packages ---------------------------------------------------------------------------
packages=(
  cmake ninja-build dpkg-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 pulseaudio pulseaudio-utils xvfb xdotool x11-apps x11-utils zip unzip
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get "${apt_wait[@]}" update -qq
  as_root apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

built() { [ -f "$prefix/.$1.built" ]; }
todo=()
for p in "${source_packages[@]}"; do built "$p" || todo+=("$p"); done
[ ${#todo[@]} -eq 0 ] && exit 0

# ---- Source packages ---------------------------------------------------------------------------
# apt-get source needs deb-src entries. Made from the machine's own deb entries (same mirrors,
# suites, components and keys) when there are none yet.
have_sources() { apt-cache showsrc libogg 2>/dev/null | grep -q '^Version:'; }
add_deb_src() {
  local name=/etc/apt/sources.list.d/deb-src-for-windows
  local tmp
  tmp=$(mktemp -d)
  shopt -s nullglob
  # deb822 files: each stanza whose Types include "deb", again as deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$name.sources" ] && continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
           deb = 0
           for (i = 1; i <= NF; i++)
             if ($i ~ /^Types:/) {
               n = split(substr($i, 7), types, /[ \t]+/)
               for (j = 1; j <= n; j++) if (types[j] == "deb") deb = 1
             }
           if (!deb) next
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^#/) continue
             print ($i ~ /^Types:/ ? "Types: deb-src" : $i)
           }
           print ""
         }' "$f" >>"$tmp/sources"
  done
  # One-line files: "deb [options] uri suite components" again as "deb-src ...".
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && [ "$f" != "$name.list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$tmp/list"
  done
  shopt -u nullglob
  [ -s "$tmp/sources" ] || [ -s "$tmp/list" ] || die "no deb entries in /etc/apt to make deb-src entries from"
  say "adding deb-src entries ($name.*) made from the machine's deb entries; updating the package lists"
  [ -s "$tmp/sources" ] && as_root install -m 644 "$tmp/sources" "$name.sources"
  [ -s "$tmp/list" ] && as_root install -m 644 "$tmp/list" "$name.list"
  rm -rf "$tmp"
  as_root apt-get "${apt_wait[@]}" update -qq
}
have_sources || add_deb_src
have_sources || die "apt-cache showsrc finds no source packages even with deb-src entries"

# Every version the sources offer, newest first.
versions_of() {
  local pkg=$1 v sorted=()
  while read -r v; do
    local i=${#sorted[@]}
    sorted+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i - 1]}" lt "$v"; do
      sorted[i]=${sorted[i - 1]}
      sorted[i - 1]=$v
      i=$((i - 1))
    done
  done < <(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  printf '%s\n' "${sorted[@]}"
}

# Fetches and unpacks the newest version that the mirrors still serve; prints its directory.
fetch_source() {
  local pkg=$1 dir=$cache/src/$1 v log
  local existing
  existing=$(find "$dir" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)
  if [ -n "$existing" ] && [ -f "$dir/.unpacked" ]; then
    echo "$existing"
    return
  fi
  mapfile -t candidates < <(versions_of "$pkg")
  [ ${#candidates[@]} -gt 0 ] || die "no source versions of $pkg are listed (apt-cache showsrc $pkg)"
  for v in "${candidates[@]}"; do
    rm -rf "$dir"
    mkdir -p "$dir"
    log=$dir/fetch.log
    if (cd "$dir" && apt-get source -qq "$pkg=$v") >"$log" 2>&1; then
      touch "$dir/.unpacked"
      say "$pkg $v fetched"
      find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
      return
    fi
    say "could not fetch source $pkg $v; apt-get said:"
    { grep -E '^(E|Err|dpkg-source):' "$log" || tail -n 4 "$log"; } | tail -n 4 | sed 's/^/    /' >&2
    [ "$v" != "${candidates[-1]}" ] && say "trying the previous version of $pkg"
  done
  die "no version of the source package $pkg could be fetched (tried: ${candidates[*]})"
}

# ---- Cross builds --------------------------------------------------------------------------------
jobs=$(nproc)
mingw_root=/usr/x86_64-w64-mingw32
cmake_common=(
  -G Ninja -Wno-dev
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DWINDOWS_DEPS_PREFIX="$prefix"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
  -DCMAKE_POLICY_DEFAULT_CMP0074=NEW
)
# Nothing from the build machine's pkg-config may leak into a Windows build.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=

build_one() {
  local pkg=$1 src out log
  src=$(fetch_source "$pkg")
  out=$cache/build/$pkg
  log=$cache/build/$pkg.log
  rm -rf "$out"
  mkdir -p "$out" "$prefix"
  local extra=()
  case $pkg in
    libogg) extra=(-DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF) ;;
    libvorbis) extra=(-DOGG_ROOT="$prefix" -DBUILD_TESTING=OFF) ;;
    # SIMD would need nasm; the pictures are few and decoded once.
    libjpeg-turbo) extra=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF) ;;
    libpng1.6) extra=(-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
                      -DZLIB_INCLUDE_DIR="$mingw_root/include" -DZLIB_LIBRARY="$mingw_root/lib/libz.a") ;;
  esac
  say "building $pkg for Windows ($(basename "$src"))"
  if ! { cmake -S "$src" -B "$out" "${cmake_common[@]}" "${extra[@]}" &&
         cmake --build "$out" -j "$jobs" &&
         cmake --install "$out"; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    die "building $pkg failed; the whole log is $log"
  fi
  basename "$src" >"$prefix/.$pkg.built"
}

for p in "${todo[@]}"; do build_one "$p"; done
