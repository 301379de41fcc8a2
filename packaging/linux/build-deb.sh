#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, with the tools a Debian package
# build uses: the tree's install rules stage the files, dpkg-shlibdeps computes the dependencies
# from the program's shared libraries, dpkg-gencontrol writes the control file (version from the
# changelog the build generated, installed size from the staged files), dpkg-deb packs it.
# Usage: build-deb.sh <build-dir> <install-component> <generated-dir> <work-dir> <output.deb>
set -euo pipefail
build="$1" component="$2" gen="$3" work="$4" out="$5"
umask 022

rm -rf "$work"
mkdir -p "$work/stage" "$work/debian"
stage="$work/stage"

DESTDIR="$stage" cmake --install "$build" --component "$component" --prefix /usr >/dev/null

# As dh_strip does: no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/bin/zevra-hub"

cp "$gen/debian/control" "$gen/debian/changelog" "$work/debian/"
cd "$work"
# Timestamps in the package come from the changelog, so the same sources give the same package.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l debian/changelog -STimestamp)"
export SOURCE_DATE_EPOCH

dpkg-shlibdeps -Tdebian/substvars -e stage/usr/bin/zevra-hub 2> shlibdeps.log \
    || { cat shlibdeps.log >&2; exit 1; }
grep -q '^shlibs:Depends=.*libc6' debian/substvars \
    || { echo "dpkg-shlibdeps found no dependencies for usr/bin/zevra-hub" >&2; cat shlibdeps.log >&2; exit 1; }
mkdir -p stage/DEBIAN
dpkg-gencontrol -pzevra-hub -cdebian/control -ldebian/changelog -Tdebian/substvars -fdebian/files -Pstage

# Every file and folder carries the release time, so the same sources give the same package.
find stage -exec touch --no-dereference -d "@$SOURCE_DATE_EPOCH" {} +
(cd stage && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) > stage/DEBIAN/md5sums
chmod 0644 stage/DEBIAN/control stage/DEBIAN/md5sums

dpkg-deb --root-owner-group -Zxz --build stage "$out.tmp" >/dev/null
mv -f "$out.tmp" "$out"
echo "Debian package: $out"
