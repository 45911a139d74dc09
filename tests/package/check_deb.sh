#!/bin/sh
# Builds the Debian package, checks it with lintian, checks that apt can resolve its dependencies
# on this machine, unpacks it into a fresh folder and starts the program from there.
#   check_deb.sh BUILD_DIR
set -eu
build=$1
out=$(mktemp -d /tmp/keldap-deb-XXXXXX)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out/pkg" >/dev/null)
deb=$(ls "$out"/pkg/keldap_*.deb)
dpkg-deb -I "$deb" | grep -q 'Depends:.*fonts-ipafont-gothic' || { echo "no CJK font dependency"; exit 1; }
dpkg-deb -I "$deb" | grep -q 'Depends:.*libqt6widgets6' || { echo "no Qt dependency"; exit 1; }
dpkg-deb -I "$deb" | grep -q 'Depends:.*libavcodec[0-9]' || { echo "no codec library dependency"; exit 1; }
dpkg-deb -I "$deb" | grep -q 'Depends:.*libogg0' || { echo "no Ogg library dependency"; exit 1; }
dpkg-deb -I "$deb" | grep -q 'Depends:.*libmpg123-0' || { echo "no MPEG audio library dependency"; exit 1; }
dpkg-deb -I "$deb" | grep -q 'Depends:.*libvorbis0a' || { echo "no Vorbis library dependency"; exit 1; }
dpkg-deb -I "$deb" | grep -q 'Depends:.*libopus0' || { echo "no Opus library dependency"; exit 1; }
# What Debian's package checker finds: no error and no warning (notes are allowed).
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log"; exit 1; }
else
  echo "lintian is missing (scripts/install-deps test)"; exit 1
fi
# Every dependency can be satisfied by apt (simulated: nothing is installed).
apt-get install -s -q "$deb" >"$out/apt.log" 2>&1 || { cat "$out/apt.log"; exit 1; }
dpkg-deb -x "$deb" "$out/root"
for f in usr/bin/keldap usr/share/applications/keldap.desktop usr/share/man/man1/keldap.1.gz \
         usr/share/icons/hicolor/scalable/apps/keldap.svg usr/share/icons/hicolor/48x48/apps/keldap.png; do
  [ -e "$out/root/$f" ] || [ -e "$out/root/${f%.gz}" ] || { echo "missing in the package: /$f"; exit 1; }
done
version=$(QT_QPA_PLATFORM=offscreen "$out/root/usr/bin/keldap" --version)
echo "$version"
case "$version" in keldap\ *) ;; *) echo "unexpected --version: $version"; exit 1 ;; esac
