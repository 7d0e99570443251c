#!/bin/sh
# Installs Kestrelle into a temporary root, makes it the handler of JSON files there, and opens two
# source files with xdg-open: the first starts Kestrelle, which imports the file; the second is
# handed over to the running instance. gio opens by the shared MIME database's globs, as file
# managers do (xdg-open without a desktop session sniffs contents instead). Usage: open_with.sh <build dir>
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    pkill -f "kestrelle $work/" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
share="$work/root/usr/share"
desktop="$share/applications/org.kestrelle.Kestrelle.desktop"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$share/metainfo/org.kestrelle.Kestrelle.metainfo.xml" >/dev/null
test -s "$share/icons/hicolor/256x256/apps/org.kestrelle.Kestrelle.png"
test -s "$share/icons/hicolor/scalable/apps/org.kestrelle.Kestrelle.svg"

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_DATA_DIRS="$share:/usr/share"
export KESTRELLE_HOME="$work/home" PATH="$work/root/usr/bin:$PATH"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$KESTRELLE_HOME"
update-desktop-database "$share/applications"
xdg-mime default org.kestrelle.Kestrelle.desktop application/json
test "$(xdg-mime query default application/json)" = org.kestrelle.Kestrelle.desktop

wait_for() {
    i=0
    while [ ! -f "$1" ]; do
        i=$((i + 1))
        if [ "$i" -gt 600 ]; then echo "not imported: $1" >&2; exit 1; fi
        sleep 0.1
    done
}

imported="$KESTRELLE_HOME/Documents/UserImportJson"
printf 'first source' > "$work/my source.json"
gio open "$work/my source.json"
wait_for "$imported/my source.json"
pid=$(pgrep -f "kestrelle $work/my source.json" | head -n 1)
test -n "$pid"
test "$(cat "$imported/my source.json")" = "first source"

# A second launch hands its file to the running instance and ends.
printf 'second source' > "$work/second.json"
gio open "$work/second.json"
wait_for "$imported/second.json"
i=0
while pgrep -f "kestrelle $work/second.json" >/dev/null; do
    i=$((i + 1))
    if [ "$i" -gt 300 ]; then echo "the second launch did not end" >&2; exit 1; fi
    sleep 0.1
done
kill -0 "$pid"
echo "open with: both files imported by the first instance"
