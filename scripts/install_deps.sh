# Sourced by demo.sh and test.sh: installs the build and test dependencies on
# Debian 12 when any is missing (idempotent). Every package a test calls is
# listed: a test that finds its tool missing skips, which hides a fault.
bw_packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libcli11-dev libblkid-dev
  dosfstools mtools util-linux fdisk
  libimage-exiftool-perl clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-translations-l10n xvfb xauth fonts-noto-core fonts-noto-cjk
  libcurl4-openssl-dev libsodium-dev minisign python3 binutils
  opencc desktop-file-utils exfatprogs e2fsprogs mount lld
  dpkg-dev lintian appstream
  libsystemd-dev udisks2 polkitd dbus-daemon udev
)
bw_missing=()
for p in "${bw_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || bw_missing+=("$p")
done
if ((${#bw_missing[@]})); then
  echo "Installing: ${bw_missing[*]}"
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${bw_missing[@]}"
fi
