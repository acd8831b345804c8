#!/usr/bin/env bash
# Makes the Debian package build/brindlewick_<version>_<arch>.deb and checks it
# with lintian, desktop-file-validate and appstreamcli:
#   ./package.sh              builds build/package (Release, self-replacement off) and packs it
#   ./package.sh BUILD_TREE   packs a tree that is already built (./test.sh packs build/release)
# Installs what it needs first (Debian 12). BW_PACKAGE_OUT=<folder> puts the
# package elsewhere. The last line printed is the package's path.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/install_deps.sh

tree=${1:-}
if [ -z "$tree" ]; then
  tree=build/package
  # Debian's hardening flags (stack protector, fortified functions, read-only
  # relocations), as every package of the distribution is built with.
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  options=(-G Ninja -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
           -DBRINDLEWICK_SELF_UPDATE=OFF -DBRINDLEWICK_TESTS=OFF -DBRINDLEWICK_BENCH=OFF
           -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
           -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
           -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
  if [ "${BW_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake "${options[@]}"
  ninja -C "$tree"
fi
if [ ! -f "$tree/CMakeCache.txt" ]; then
  echo "package.sh: $tree is not a build tree" >&2
  exit 2
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
logged=$(sed -n '1s/^brindlewick (\([^)]*\)).*/\1/p' packaging/changelog)
if [ "$version" != "$logged" ]; then
  echo "package.sh: the program is version $version, but the newest entry of" \
       "packaging/changelog is $logged; add an entry for $version first" >&2
  exit 1
fi
website=$(sed -n 's/.*kWebsiteAddress\[\] = "\([^"]*\)".*/\1/p' ui/web_addresses.h)
arch=$(dpkg --print-architecture)
out=${BW_PACKAGE_OUT:-build}
mkdir -p "$out"
package="$out/brindlewick_${version}_${arch}.deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
umask 022
DESTDIR="$stage" cmake --install "$tree" --prefix /usr --strip >/dev/null
# What the package manager sees, whatever the build tree's modes were.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/usr/bin/*

# dpkg-shlibdeps reads a source package's control file; a minimal one will do.
mkdir -p "$work/source/debian" "$stage/DEBIAN"
printf 'Source: brindlewick\n\nPackage: brindlewick\nArchitecture: any\n' \
  > "$work/source/debian/control"
depends=$(cd "$work/source" && dpkg-shlibdeps -O "$stage"/usr/bin/* |
          sed -n 's/^shlibs:Depends=//p')
installed_size=$(du -sk --apparent-size "$stage/usr" | cut -f1)

cat > "$stage/DEBIAN/control" <<END
Package: brindlewick
Version: $version
Architecture: $arch
Maintainer: Brindlewick developers <maintainers@brindlewick.example>
Installed-Size: $installed_size
Depends: $depends
Recommends: udisks2, polkitd
Section: graphics
Priority: optional
Homepage: $website
Description: get deleted pictures back from memory cards and disks
 Brindlewick reads a memory card, a USB stick, a disk partition or a disk
 image read-only and finds every JPEG picture in its raw bytes, also after
 the pictures were deleted or the card was quick-formatted. It writes each
 picture as it lay on the volume into a folder, can keep only the pictures
 of a camera or of an editing program, and can file them into folders by
 the day, month or year they were taken.
 .
 The package holds the desktop window (brindlewick) and the command-line
 program (brindlewick-cli). Reading a device needs root, membership of the
 disk group, or udisks2 with polkit, which asks for the administrator's
 password.
END
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null

# The checks: lintian's errors fail the package (its warnings are printed);
# the menu entry and the AppStream metadata must validate.
desktop-file-validate "$stage/usr/share/applications/brindlewick.desktop"
# appstreamcli fails on warnings and errors; its remarks are shown.
appstreamcli validate --no-net --pedantic --no-color "$stage"/usr/share/metainfo/*.metainfo.xml >&2
lintian --fail-on error --tag-display-limit 0 "$package"

echo "package.sh: $(du -k "$package" | cut -f1) KiB, installs $installed_size KiB"
echo "$package"
