#!/usr/bin/env bash
# The Debian package: built with cpack, its control fields, its file list, its
# desktop entry and AppStream metadata, an upgrade from the package that named them
# after the program, and its program's run path.
#   test_deb.sh BUILD_DIR
set -euo pipefail
build=$1
id=org.example.ventaris.Zephyrion
tmp=$(mktemp -d /tmp/zpr-deb-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
debs=("$tmp"/out/zpr_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one zpr_*.deb, got: ${debs[*]}"
deb=${debs[0]}

dpkg-deb -f "$deb" >"$tmp/control"
field() { sed -n "s/^$1: //p" "$tmp/control"; }
[[ $(field Package) == zpr ]] || fail "Package: $(field Package)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == science ]] || fail "Section: $(field Section)"
[[ -n $(field Version) && -n $(field Maintainer) && -n $(field Description) ]] || fail "Version, Maintainer or Description empty"
dpkg-deb -I "$deb" >/dev/null
dpkg-deb -x "$deb" "$tmp/root"

# Dependencies read from the binaries: the package of every library that zpr or
# a solver library links is named in Depends.
depends=$(field Depends)
# Alternatives ("libglu1-mesa | libglu1") count for each of their packages.
depends_on() { grep -qxF "$1" <<<"$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")"; }
ldconfig -p >"$tmp/ldcache"
for binary in "$tmp"/root/usr/bin/zpr "$tmp"/root/usr/lib/zephyrion/*.so; do
  for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(awk -v n="$soname" '$1 == n && /x86-64/ && !found {print $NF; found = 1}' "$tmp/ldcache")
    [[ -n $path ]] || fail "$soname of $(basename "$binary") not found on this machine"
    pkg=$( (dpkg-query -S "$path" || dpkg-query -S "/usr$path" || dpkg-query -S "${path#/usr}") 2>/dev/null |
      awk -F: 'NR == 1 {print $1}')
    [[ -n $pkg ]] || fail "no package owns $path"
    depends_on "$pkg" || fail "Depends lacks $pkg (for $soname): $depends"
  done
done
for p in libqt6widgets6 libqt6openglwidgets6 libgomp1; do
  depends_on "$p" || fail "Depends lacks $p: $depends"
done
grep -q 'libgl1-mesa-dri' <<<"$(field Recommends)" || fail "no OpenGL driver recommended: $(field Recommends)"
# zpr-run --plot draws with matplotlib: the package carries the script and recommends it.
grep -q 'python3-matplotlib' <<<"$(field Recommends)" || fail "matplotlib not recommended: $(field Recommends)"

dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/files"
for f in ./usr/bin/zpr ./usr/lib/zephyrion/libzpr-cpu.so ./usr/share/applications/$id.desktop \
  ./usr/share/icons/hicolor/scalable/apps/zephyrion.svg ./usr/share/zephyrion/Guide.pdf \
  ./usr/share/zephyrion/samples/sphere.stl ./usr/share/zephyrion/samples/cone.stl \
  ./usr/share/zephyrion/samples/wing.stl ./usr/share/zephyrion/samples/airship_ascii.stl \
  ./usr/share/zephyrion/samples/sample.stp ./usr/share/zephyrion/samples/smoke.stp ./usr/share/man/man1/zpr.1 ./usr/share/man/man1/zpr-run.1 \
  ./usr/share/metainfo/$id.metainfo.xml ./usr/bin/zpr-run ./usr/share/zephyrion/scripts/plot-sweep.py; do
  grep -qxF "$f" "$tmp/files" || { cat "$tmp/files" >&2; fail "not in the package: $f"; }
done
# One desktop entry and one component, both named by the id: a file under the old
# name would stay in menus and software centres beside the new one.
entries=$(grep -E '^\./usr/share/(applications|metainfo)/.' "$tmp/files")
[[ $entries == "./usr/share/applications/$id.desktop"$'\n'"./usr/share/metainfo/$id.metainfo.xml" ]] ||
  fail "desktop entries and metainfo in the package: $entries"
# Nothing but the program: no tests, benchmarks, tools or headers, nothing outside /usr.
if grep -qvE '^\./(usr/?)?$|^\./usr/(bin|lib|share)(/|$)' "$tmp/files"; then
  fail "files outside /usr/bin, /usr/lib, /usr/share: $(grep -vE '^\./usr/(bin|lib|share)' "$tmp/files")"
fi
if grep -E 'test_|bench|make_samples|fake|\.h$|\.a$' "$tmp/files"; then fail "development files in the package"; fi

# The Python module, when built, imports from the unpacked tree and finds the packaged solvers.
if [[ -f $build/python/zephyrion/__init__.py ]]; then
  grep -qxF ./usr/lib/python3/dist-packages/zephyrion/__init__.py "$tmp/files" || fail "no Python module in the package"
  folder=$(PYTHONPATH=$tmp/root/usr/lib/python3/dist-packages /usr/bin/python3 -c \
    'import zephyrion; print(zephyrion.solver_folder())') || fail "the packaged Python module does not import"
  [[ $folder == "$tmp/root/usr/lib/zephyrion" ]] || fail "packaged module looks for its solvers in '$folder'"
  grep -q python3-numpy <<<"$(field Recommends)" || fail "NumPy not recommended: $(field Recommends)"
fi

entry=$tmp/root/usr/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "desktop entry not valid"
grep -qx 'Exec=zpr --desktop %f' "$entry" || fail "Exec line"
# The tree as software centres read it: the component and the desktop entry it launches.
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "$tmp/root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo does not launch the desktop entry"
appstreamcli validate-tree --no-net "$tmp/root" >"$tmp/appstream.log" 2>&1 ||
  { cat "$tmp/appstream.log" >&2; fail "AppStream metadata of the package not valid"; }

# An upgrade from a package of the old layout (entry and metainfo named zephyrion),
# made from this one, in a private dpkg root: none of the old files may stay behind.
old=$tmp/old
dpkg-deb -R "$deb" "$old"
mv "$old/usr/share/applications/$id.desktop" "$old/usr/share/applications/zephyrion.desktop"
mv "$old/usr/share/metainfo/$id.metainfo.xml" "$old/usr/share/metainfo/zephyrion.metainfo.xml"
sed -i "s|/$id\.desktop\$|/zephyrion.desktop|; s|/$id\.metainfo\.xml\$|/zephyrion.metainfo.xml|" "$old/DEBIAN/md5sums"
sed -i 's/^Version: .*/&~old/' "$old/DEBIAN/control"
rm -f "$old"/DEBIAN/{preinst,postinst,prerm,postrm}
dpkg-deb --root-owner-group -Znone -b "$old" "$tmp/old.deb" >/dev/null
dpkg_root=$tmp/dpkg-root
mkdir -p "$dpkg_root/var/lib/dpkg/updates" "$dpkg_root/var/lib/dpkg/info"
touch "$dpkg_root/var/lib/dpkg/status"
# Unpacked only, the step that replaces the files: the maintainer scripts (ldconfig)
# and the dependencies concern the machine, not the private root. dpkg looks for
# ldconfig on PATH all the same, and PATH lacks sbin for most users.
unpack_into_root() {
  PATH=$PATH:/usr/sbin:/sbin dpkg --root="$dpkg_root" --log="$tmp/dpkg.log" --force-not-root \
    --unpack "$1" >>"$tmp/dpkg.out" 2>&1 ||
    { cat "$tmp/dpkg.out" >&2; fail "unpacking $(basename "$1") into a private root"; }
}
expect_listing() {
  local listing
  listing=$(cd "$dpkg_root/usr/share" && find applications metainfo -mindepth 1 | sort | paste -sd ' ')
  [[ $listing == "applications/$2 metainfo/$3" ]] || fail "$1: $listing"
}
unpack_into_root "$tmp/old.deb"
expect_listing "the old-layout package" zephyrion.desktop zephyrion.metainfo.xml
unpack_into_root "$deb"
expect_listing "after the upgrade" "$id.desktop" "$id.metainfo.xml"
[[ $(dpkg-query --admindir="$dpkg_root/var/lib/dpkg" -W -f '${Version}' zpr) == "$(field Version)" ]] ||
  fail "the upgrade did not install this version"

dynamic=$(readelf -d "$tmp/root/usr/bin/zpr")
grep -qF '(RUNPATH)' <<<"$dynamic" || fail "no run path"
grep -qF '[$ORIGIN:$ORIGIN/../lib/zephyrion]' <<<"$dynamic" ||
  fail "run path does not lead to /usr/lib/zephyrion: $(readelf -d "$tmp/root/usr/bin/zpr" | grep RUNPATH)"
grep -q ', stripped' <<<"$(file "$tmp/root/usr/bin/zpr")" || fail "zpr not stripped"
echo "package OK: $(basename "$deb"), $(stat -c %s "$deb") bytes, Depends: $depends"
