#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it as an installer would see it:
# its dependencies, its files, its desktop entry and AppStream data, and that the program in
# it starts from a folder and keeps its defaults there.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/tunewick_*_*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libsdl2-2.0-0 libfluidsynth3 libsndfile1 libsamplerate0 libebur128-1 timgm6mb-soundfont fonts-liberation; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

recommends=$(dpkg-deb -f "$deb" Recommends)
grep -q qt6-wayland <<<"$recommends" || fail "Recommends lacks qt6-wayland: $recommends"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for size in 16 24 32 48 64 128 256; do
  grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/tunewick.png" <<<"$files" || fail "no ${size}-pixel icon"
done
for path in ./usr/bin/tunewick ./usr/share/applications/example.pellmoor.tunewick.desktop \
            ./usr/share/icons/hicolor/scalable/apps/tunewick.svg ./usr/share/man/man1/tunewick.1.gz \
            ./usr/share/doc/tunewick/copyright ./usr/share/doc/tunewick/changelog.gz \
            ./usr/share/metainfo/example.pellmoor.tunewick.metainfo.xml; do
  grep -qxF "$path" <<<"$files" || fail "the package lacks $path"
done

# The window's code is a module beside the program's libraries, loaded when a window opens.
grep -qxF './usr/libexec/tunewick/libtunewick-window.so' <<<"$files" || fail "the package lacks the window module"

dpkg-deb -x "$deb" "$work/root"
entry=$work/root/usr/share/applications/example.pellmoor.tunewick.desktop
metainfo=$work/root/usr/share/metainfo/example.pellmoor.tunewick.metainfo.xml
desktop-file-validate "$entry" || fail "desktop entry"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "AppStream metainfo"
# The desktop entry is named by the AppStream id, and the AppStream data launches it.
id=$(sed -n 's|^ *<id>\(.*\)</id>$|\1|p' "$metainfo")
[ "$(basename "$entry")" = "$id.desktop" ] || fail "the desktop entry is not named by the AppStream id $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "AppStream launchable"
[ "$(ls "$work/root/usr/share/applications")" = "$id.desktop" ] || fail "other desktop entries"
grep -qx 'Icon=tunewick' "$entry" || fail "desktop entry icon"
grep -qx 'Exec=tunewick %f' "$entry" || fail "desktop entry takes no file"
# Only what it is for: MIDI and wave. Claiming Ogg or MP3 made it the default player for them.
grep -qx 'MimeType=audio/midi;audio/x-midi;audio/x-wav;audio/vnd.wave;audio/wav;' "$entry" \
  || fail "desktop entry claims other types: $(grep '^MimeType=' "$entry")"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "AppStream licence"
grep -q "<release version=\"$(dpkg-deb -f "$deb" Version)\"" "$metainfo" || fail "AppStream release is not the version"
grep -q '^License: MIT' "$work/root/usr/share/doc/tunewick/copyright" || fail "copyright licence"
manual=$(zcat "$work/root/usr/share/man/man1/tunewick.1.gz")
for section in OPTIONS "EXIT STATUS" ENVIRONMENT FILES BUGS "SEE ALSO"; do
  grep -qx ".SH $section" <<<"$manual" || fail "the manual page lacks $section"
done

# What Debian's own checker says; errors and warnings fail, and the rest is shown.
if command -v lintian >/dev/null; then
  lintian --pedantic --fail-on error,warning --allow-root "$deb" || fail "lintian"
else
  echo "lintian not installed: skipped"
fi

# Started from a folder, as a menu starts it from the home folder, it keeps its defaults there.
mkdir "$work/home"
(cd "$work/home" && QT_QPA_PLATFORM=offscreen timeout 3 "$work/root/usr/bin/tunewick" >/dev/null 2>&1) || true
[ -f "$work/home/twpref.dat" ] || fail "the packaged program did not start and store its defaults"
echo "package checks passed"
