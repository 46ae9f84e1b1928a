#!/usr/bin/env bash
# What a desktop reads of the program: the menu entry passes desktop-file-validate
# without a word, the AppStream metainfo passes appstreamcli validate, each
# names what the other and the package hold (the entry, the binary, the icon),
# every icon is a PNG of its directory's size, and the newest release is the
# project's version, dated as in debian/changelog.
. "$(dirname "$0")/lib.sh"
src=$1
version=$2

entry=$src/desktop/checkercube.desktop
metainfo=$src/desktop/org.example.checkercube.metainfo.xml

said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed: $said"
[ -z "$said" ] || fail "desktop-file-validate: expected no output, observed: $said"
said=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $said"

# key=value of the entry's main group; xml_text TAG: the text of the metainfo's
# first TAG element on a line of its own
key()
{
    sed -n '/^\[Desktop Entry\]/,/^\[/ s/^'"$1"'=//p' "$entry"
}
xml_text()
{
    sed -n 's|^ *<'"$1"'[^>]*>\([^<]*\)</'"${1%% *}"'>$|\1|p' "$metainfo" | head -n 1
}
# the dialogue needs a console
[ "$(key Terminal)" = true ] || fail "Terminal: expected true observed '$(key Terminal)'"
[ "$(key Exec)" = checkercube ] || fail "Exec: expected checkercube observed '$(key Exec)'"
[ "$(xml_text id)" = org.example.checkercube ] ||
    fail "id: expected org.example.checkercube (the file's name) observed '$(xml_text id)'"
[ "$(xml_text 'launchable type="desktop-id"')" = "$(basename "$entry")" ] ||
    fail "launchable: expected $(basename "$entry") observed '$(xml_text 'launchable type="desktop-id"')'"
[ "$(xml_text binary)" = "$(key Exec)" ] ||
    fail "provides: expected the binary $(key Exec) observed '$(xml_text binary)'"

# every icon the package ships is the entry's Icon, in a directory of its size
icons=0
while read -r path source; do
    case $path in
    icons/*) ;;
    *) continue ;;
    esac
    [ "$(basename "$path" .png)" = "$(key Icon)" ] || fail "$source: expected the name $(key Icon).png"
    dir_size=$(cut -d / -f 3 <<<"$path")
    observed=$(identify -format '%m %wx%h' "$src/$source" 2>&1)
    [ "$observed" = "PNG $dir_size" ] || fail "$source: expected PNG $dir_size observed $observed"
    icons=$((icons + 1))
done < <(desktop_files)

release=$(sed -n 's|^ *<release version="\([^"]*\)" date="\([^"]*\)".*|\1 \2|p' "$metainfo" | head -n 1)
date=$(date -u -d "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Date)" +%F)
[ "$release" = "$version $date" ] ||
    fail "newest release: expected version $version of $date (debian/changelog) observed '$release'"
echo "desktop entry, metainfo ($release) and $icons icons ok"
