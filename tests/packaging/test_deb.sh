#!/usr/bin/env bash
# The Debian package: built with cpack, its control fields, its file list, its
# desktop entry and its program's run path.
#   test_deb.sh BUILD_DIR
set -euo pipefail
build=$1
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
# Dependencies read from the binaries: Qt, OpenGL/GLU, OpenMP, the C++ runtime.
depends=$(field Depends)
for p in libqt6widgets6 libqt6openglwidgets6 libqt6gui6 libqt6core6 libglu1-mesa libopengl0 libgomp1 libstdc++6 libc6; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
dpkg-deb -I "$deb" >/dev/null

dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/files"
for f in ./usr/bin/zpr ./usr/lib/zephyrion/libzpr-cpu.so ./usr/share/applications/zephyrion.desktop \
  ./usr/share/icons/hicolor/scalable/apps/zephyrion.svg ./usr/share/zephyrion/Guide.pdf \
  ./usr/share/zephyrion/samples/sphere.stl ./usr/share/zephyrion/samples/cone.stl \
  ./usr/share/zephyrion/samples/wing.stl ./usr/share/zephyrion/samples/airship_ascii.stl; do
  grep -qxF "$f" "$tmp/files" || { cat "$tmp/files" >&2; fail "not in the package: $f"; }
done
# Nothing but the program: no tests, benchmarks, tools or headers, nothing outside /usr.
if grep -vE '^\./(usr/?)?$|^\./usr/(bin|lib|share)(/|$)' "$tmp/files" | grep -q .; then
  fail "files outside /usr/bin, /usr/lib, /usr/share: $(grep -vE '^\./usr/(bin|lib|share)' "$tmp/files")"
fi
if grep -E 'test_|bench|make_samples|fake|\.h$|\.a$' "$tmp/files"; then fail "development files in the package"; fi

dpkg-deb -x "$deb" "$tmp/root"
desktop-file-validate "$tmp/root/usr/share/applications/zephyrion.desktop" || fail "desktop entry not valid"
grep -qx 'Exec=zpr --desktop %f' "$tmp/root/usr/share/applications/zephyrion.desktop" || fail "Exec line"
readelf -d "$tmp/root/usr/bin/zpr" | grep -qF 'RUNPATH' || fail "no run path"
readelf -d "$tmp/root/usr/bin/zpr" | grep -qF '[$ORIGIN:$ORIGIN/../lib/zephyrion]' ||
  fail "run path does not lead to /usr/lib/zephyrion: $(readelf -d "$tmp/root/usr/bin/zpr" | grep RUNPATH)"
file "$tmp/root/usr/bin/zpr" | grep -q ', stripped' || fail "zpr not stripped"
echo "package OK: $(basename "$deb"), $(stat -c %s "$deb") bytes, Depends: $depends"
