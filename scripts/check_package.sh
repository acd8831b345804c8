#!/usr/bin/env bash
# Packs a built tree with package.sh and checks the package as a user gets it:
# its files and their modes, and its programs run from the unpacked package
# (the version, and the sample card recovered byte for byte). With CI=true, on
# a machine without the package, it also installs it with dpkg and apt-get,
# recovers the sample card with /usr/bin/brindlewick-cli and removes it again.
#   scripts/check_package.sh BUILD_TREE
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:?usage: scripts/check_package.sh BUILD_TREE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check_package: $*" >&2
  exit 1
}

package=$(BW_PACKAGE_OUT="$work" ./package.sh "$tree" | tail -n 1)
version=$(dpkg-deb -f "$package" Version)
[ "$version" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")" ] ||
  fail "the package's version $version is not the program's"

# Every file and folder with its mode and owner, as dpkg will install them.
listed=$(dpkg-deb -c "$package" | awk '{ print $1, $2, $6 }' | sed 's|\./|/|' | sort -k3)
expected_files=(
  "-rwxr-xr-x /usr/bin/brindlewick"
  "-rwxr-xr-x /usr/bin/brindlewick-cli"
  "-rw-r--r-- /usr/share/applications/brindlewick.desktop"
  "-rw-r--r-- /usr/share/doc/brindlewick/changelog.gz"
  "-rw-r--r-- /usr/share/doc/brindlewick/copyright"
  "-rw-r--r-- /usr/share/man/man1/brindlewick-cli.1.gz"
  "-rw-r--r-- /usr/share/man/man1/brindlewick.1.gz"
  "-rw-r--r-- /usr/share/metainfo/example.brindlewick.brindlewick.metainfo.xml"
)
for size in 16 22 24 32 48 64 128 256; do
  expected_files+=("-rw-r--r-- /usr/share/icons/hicolor/${size}x${size}/apps/brindlewick.png")
done
files=$(echo "$listed" | awk '$1 !~ /^d/ { print $1, $3 }' | sort -k2)
expected=$(printf '%s\n' "${expected_files[@]}" | sort -k2)
[ "$files" = "$expected" ] ||
  fail "the package's files differ from the expected ones:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"
bad_folders=$(echo "$listed" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print }')
[ -z "$bad_folders" ] || fail "folders with other modes than 0755: $bad_folders"
not_root=$(echo "$listed" | awk '$2 != "root/root" { print }')
[ -z "$not_root" ] || fail "entries not owned by root: $not_root"

# What the package asks apt for.
[ "$(dpkg-deb -f "$package" Recommends)" = "udisks2, polkitd" ] || fail "Recommends is wrong"
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libqt6widgets6 libcurl4 libsodium23 libjpeg62-turbo; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# The unpacked programs run where they lie.
root="$work/root"
dpkg-deb -x "$package" "$root"
[ "$("$root/usr/bin/brindlewick-cli" --version)" = "brindlewick-cli $version" ] ||
  fail "brindlewick-cli --version does not print $version"
python3 - "$root/usr/share/icons/hicolor" <<'PY' || fail "an icon is not a PNG of its folder's size"
import struct, sys, pathlib
for png in pathlib.Path(sys.argv[1]).glob("*/apps/brindlewick.png"):
    head = png.read_bytes()[:24]
    width, height = struct.unpack(">II", head[16:24])
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and png.parts[-3] == f"{width}x{height}", png
PY

"$tree/testgen/bw-gen" card "$work/card.img" --manifest "$work/card.manifest" >/dev/null
recover_sample() {  # PROGRAM OUTPUT
  "$1" recover "$work/card.img" "$2" >/dev/null 2>"$work/recover.log" ||
    { cat "$work/recover.log" >&2; fail "$1 did not recover the sample card"; }
  local expected recovered
  expected=$(grep -v '^#' "$work/card.manifest" | cut -f3 | sort -u)
  recovered=$(find "$2" -type f -name '*.jpg' -exec sha256sum {} + | cut -c1-64 | sort -u)
  [ -z "$(comm -23 <(echo "$expected") <(echo "$recovered"))" ] ||
    fail "$1 did not recover every picture of the sample card byte for byte"
}
recover_sample "$root/usr/bin/brindlewick-cli" "$work/recovered"
echo "check_package: $(basename "$package") unpacked: files, modes, --version and the sample card"

# Installed for real, only on a CI machine and only where it changes nothing
# that was there before.
if [ "${CI:-}" = true ]; then
  installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
  known=$(dpkg-query -W -f='${db:Status-Abbrev}' brindlewick 2>/dev/null || true)
  if [ -n "${known// /}" ] && [ "${known:0:2}" != un ]; then
    echo "check_package: dpkg knows a brindlewick package already ($known); not installing this one"
  else
    sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    # What apt adds for the package's dependencies is removed with it.
    before=$(installed_packages)
    "${sudo_cmd[@]}" dpkg -i "$package" >/dev/null 2>&1 || true  # dependencies may be missing
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -f install -y --no-install-recommends -qq >/dev/null
    status=0
    (recover_sample /usr/bin/brindlewick-cli "$work/installed") || status=$?
    "${sudo_cmd[@]}" dpkg -r brindlewick >/dev/null
    added=$(comm -13 <(echo "$before") <(installed_packages))
    if [ -n "$added" ]; then
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq $added >/dev/null
    fi
    [ "$status" -eq 0 ] || fail "the installed package did not recover the sample card"
    echo "check_package: installed with dpkg, recovered the sample card, removed"
  fi
fi
