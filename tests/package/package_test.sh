#!/usr/bin/env bash
# One step of the package test: package_test.sh STEP BUILD_DIR SOURCE_DIR WORK_DIR VERSION.
# "build" makes the package once into WORK_DIR; the other steps read it from there, each in a
# folder of its own so that they can run side by side.
set -uo pipefail
step=$1 build=$2 source=$3 work=$4 version=$5
arch=$(dpkg --print-architecture)
deb=$work/quorvin_${version}_${arch}.deb
app=de.quorvin.Quorvin
failures=0
fail() {
    echo "FEHLER: $*" >&2
    failures=$((failures + 1))
}
finish() {
    ((failures == 0)) || { echo "$failures Prüfung(en) fehlgeschlagen" >&2; exit 1; }
    exit 0
}
unpack() {  # a fresh copy of the installed files in $1
    rm -rf "$1" && mkdir -p "$1" && dpkg-deb -x "$deb" "$1" || { echo "dpkg-deb -x failed" >&2; exit 1; }
}
export LC_ALL=C.UTF-8

case $step in
build)
    rm -rf "$work" && mkdir -p "$work"
    if ! (cd "$build" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log" >&2
        exit 1
    fi
    [[ -f $deb ]] || { ls "$work" >&2; fail "no $deb"; }
    rm -rf "$work/_CPack_Packages"
    finish
    ;;

contents)
    field() { dpkg-deb --field "$deb" "$1"; }
    [[ $(field Package) == quorvin ]] || fail "Package: $(field Package)"
    [[ $(field Version) == "$version" ]] || fail "Version $(field Version), not $version"
    [[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
    depends=$(field Depends)
    # What the binary links, as dpkg-shlibdeps found it, and the plug-ins it loads.
    for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6printsupport6 \
               libsqlite3-0 libsodium23 libcurl4 libzint libqt6sql6-sqlite qt6-translations-l10n \
               fonts-liberation2; do
        grep -Eq "(^|, )$pkg[a-z0-9.+-]*( |,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
    done
    if grep -Eo '[a-z0-9.+-]+-dev\b' <<<"$depends"; then fail "Depends names a build-only package"; fi

    listing=$(dpkg-deb --contents "$deb") || fail "dpkg-deb --contents"
    paths=$(awk '{print $6}' <<<"$listing" | sed 's|^\./|/|; s|/$||')
    expect=(/usr/bin/quorvin /usr/share/applications/$app.desktop
            /usr/share/icons/hicolor/scalable/apps/$app.svg /usr/share/metainfo/$app.metainfo.xml
            /usr/share/man/man1/quorvin.1.gz /usr/share/doc/quorvin/copyright
            /usr/share/doc/quorvin/changelog.gz)
    for size in 16 24 32 48 64 128 256; do
        expect+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
    done
    # Every file a program folder is seeded with.
    while IFS= read -r f; do expect+=("/usr/share/quorvin/$f"); done \
        < <(cd "$source" && find data Vorlagen help -type f -not -name '.*' | sort)
    for p in "${expect[@]}"; do grep -qxF "$p" <<<"$paths" || fail "not in the package: $p"; done
    grep -v -e '^/usr/' -e '^/$' -e '^/usr$' <<<"$paths" && fail "files outside /usr"
    grep -E '^/usr/bin/.' <<<"$paths" | grep -vxF /usr/bin/quorvin && fail "other programs in /usr/bin"
    grep -E '^-rwxr-xr-x root/root .* \./usr/bin/quorvin$' <<<"$listing" >/dev/null ||
        fail "/usr/bin/quorvin is not an executable of root: $(grep usr/bin/quorvin <<<"$listing")"

    root=$work/contents && unpack "$root"
    doc=$root/usr/share/doc/quorvin
    [[ $(zcat "$doc/changelog.gz" | head -1) == "quorvin ($version) "* ]] ||
        fail "the changelog's newest entry is not $version"
    # Every data file NOTICE gives credits for has them in the copyright file, with its licence.
    notice_files=$(grep -Eo '^data/[^ ,]+|, data/[^ ,]+' "$source/NOTICE" | sed 's/^, //')
    [[ -n $notice_files ]] || fail "no credited files read from NOTICE"
    for f in $notice_files; do
        grep -Eq "^(Files:)? +$f\$|^Files: $f\$" "$doc/copyright" || fail "copyright lacks $f"
    done
    for credit in "GeoNames, geonames.org" "zauberware" "i18n-iso-countries 7.14.0" "CC BY 4.0"; do
        grep -qF "$credit" "$doc/copyright" || fail "copyright lacks the credit \"$credit\""
    done
    [[ $("$root/usr/bin/quorvin" --version) == "Quorvin $version" ]] ||
        fail "quorvin --version says \"$("$root/usr/bin/quorvin" --version)\""
    finish
    ;;

lintian)
    # Errors fail the test; warnings and notes are listed in the log.
    out=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1)
    echo "$out"
    grep -E '^E: ' <<<"$out" >/dev/null && fail "lintian reports errors"
    finish
    ;;

desktop)
    root=$work/desktop && unpack "$root"
    share=$root/usr/share
    desktop-file-validate "$share/applications/$app.desktop" || fail "desktop-file-validate"
    appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
    appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
    entry() { sed -n "s/^$1=//p" "$share/applications/$app.desktop"; }
    [[ -x $root/usr/bin/$(entry Exec) ]] || fail "Exec=$(entry Exec) is not in /usr/bin"
    [[ -f $share/icons/hicolor/scalable/apps/$(entry Icon).svg ]] || fail "no icon $(entry Icon)"
    [[ $(entry Categories) == *"Office;"* && $(entry Categories) == *"Finance;"* ]] ||
        fail "Categories=$(entry Categories)"
    for key in Name Comment GenericName; do [[ -n $(entry "$key") ]] || fail "no $key"; done
    grep -q '^Comment=.*Rechnungen' "$share/applications/$app.desktop" || fail "Comment not German"
    meta=$share/metainfo/$app.metainfo.xml
    grep -qF "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$meta" || fail "launchable"
    grep -qF "<release version=\"$version\"" "$meta" || fail "no release $version in the metainfo"
    for lang in 'summary>' 'summary xml:lang="de">' 'p>' 'p xml:lang="de">'; do
        grep -qF "<$lang" "$meta" || fail "metainfo lacks <$lang"
    done
    grep -qE '<image>https://[^<]+\.png</image>' "$meta" || fail "no screenshot in the metainfo"
    for size in 16 48 256; do
        png=$share/icons/hicolor/${size}x${size}/apps/$app.png
        [[ $(file -b "$png") == "PNG image data, $size x $size,"* ]] || fail "$png: $(file -b "$png")"
    done
    finish
    ;;

man)
    root=$work/man && unpack "$root"
    page=$root/usr/share/man/man1/quorvin.1.gz
    text=$(MANWIDTH=100 man -l "$page" 2>&1) || fail "man -l failed: $text"
    for s in "QUORVIN(1)" NAME ÜBERSICHT BESCHREIBUNG BEFEHLE UMGEBUNG DATEIEN RÜCKGABEWERT \
             "quorvin backup ZIEL.zip" QUORVIN_HOME "~/.local/share/quorvin" /usr/share/quorvin \
             "Quorvin $version"; do
        grep -qF -- "$s" <<<"$text" || fail "the manual page lacks \"$s\""
    done
    warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man --warnings: $warnings"
    finish
    ;;

start)
    root=$work/start/root && unpack "$root"
    home=$work/start/home user=$work/start/user
    mkdir -p "$home" "$user"
    shipped=$root/usr/share/quorvin
    # Proof that the program takes the package's files: a file only the package has, and an
    # unrelated data/PLZ.dat directly under share that must not be taken for them.
    echo "nur im Paket" >"$shipped/help/paket-kennung.txt"
    mkdir -p "$root/usr/share/data" && echo "00000;Fremd" >"$root/usr/share/data/PLZ.dat"
    printf '{"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}' \
        >"$work/start/screens.json"
    env -u QUORVIN_SHARE HOME="$user" XDG_CONFIG_HOME="$user/.config" QUORVIN_HOME="$home" \
        QT_QPA_PLATFORM="offscreen:configfile=$work/start/screens.json" \
        "$root/usr/bin/quorvin" >"$work/start/quorvin.log" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        [[ -f $home/data/data.qvd ]] && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    sleep 4  # the splash, then the main window
    if kill -0 $pid 2>/dev/null; then
        kill -TERM $pid
        for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
        kill -0 $pid 2>/dev/null && { kill -KILL $pid; fail "the program did not end on SIGTERM"; }
        wait $pid
        code=$?
        ((code == 0)) || fail "exit status $code after SIGTERM"
    else
        wait $pid
        fail "the program ended by itself with $?"
    fi
    cat "$work/start/quorvin.log"

    [[ -f $home/data/data.qvd ]] || fail "no company file data/data.qvd"
    tables=$(sqlite3 "$home/data/data.qvd" "SELECT count(*) FROM sqlite_master WHERE type='table'")
    ((tables > 0)) || fail "the company file has no tables"
    # Written when the main window closes at the end of a normal run.
    [[ -f $home/data/data_sv.qvd ]] || fail "no shadow copy: the main window never ran"
    [[ -f $home/help/paket-kennung.txt ]] || fail "the program folder was not seeded from $shipped"
    while IFS= read -r f; do
        cmp -s "$shipped/$f" "$home/$f" || fail "seeded $f differs from the package's or is missing"
    done < <(cd "$shipped" && find data Vorlagen help -type f -not -name '.*' | sort)
    finish
    ;;

cleanup)
    rm -rf "$work"
    ;;

*)
    echo "unknown step $step" >&2
    exit 2
    ;;
esac
