#!/usr/bin/env bash
# A new user's first session with the real program, in a real X window under
# Xvfb, driven with xdotool: start with a splash picture, add files from two
# folders, add a folder, search, open all files, save the text, copy, save a
# workbook on a machine without a spreadsheet program, read a scanned page
# inside a typed file with a second language picked, and find that choice
# again after a restart. It checks what each
# step leaves behind and takes a screenshot of each; it fails on the first
# step that goes wrong. Last, a password-protected file opened with a password
# typed into the window.
#
# Usage: journey.sh [BIN_FOLDER] (default: build/release/bin, built by test.sh)
# Screenshots go to $JOURNEY_SHOTS (default: build/journey).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$top/build/release/bin}" && pwd)"
shots="${JOURNEY_SHOTS:-$top/build/journey}"

if [ -z "${JOURNEY_INSIDE:-}" ]; then
    bash "$top/scripts/setup.sh"
    rm -rf "$shots"
    mkdir -p "$shots"
    JOURNEY_INSIDE=1 JOURNEY_SHOTS="$shots" \
        xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$bin"
    echo "journey: passed; screenshots in $shots"
    exit 0
fi

work="$(mktemp -d)"
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    cp "$work/tessaly.log" "$shots/" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "journey: FAILED: $*" >&2
    import -window root "$shots/failed.png" 2>/dev/null || true
    exit 1
}
shot() { import -window root "$shots/$1.png"; }

# Lengths in the window are laid out in twips: 15 to a pixel at 96 dpi.
px() { echo $(($1 / 15)); }
# Clicks the middle of a control given in twips, relative to the main window.
click() { # left top width height
    xdotool mousemove --window "$main" "$(px $(($1 + $3 / 2)))" "$(px $(($2 + $4 / 2)))" click 1
}
# The id of a visible window whose title matches, other than the main window.
wait_window() { # title-regex what
    local id=""
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -v -x "${main:-none}" | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window for $2"
}
wait_gone() { # id what
    for _ in $(seq 100); do
        xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
        xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
        sleep 0.1
    done
    fail "$2 did not close"
}
# Types into the file name box of the dialog that has the focus, then Enter.
type_into_dialog() { # id text
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 2 "$2"
    xdotool key Return
}
# Presses Enter on the message box that comes up next (OK, or the default,
# which is No for a question), or the key given (alt+y says yes).
answer_box() { # shot-name [key]
    local box
    box=$(wait_window '^Tessaly$' "$1")
    sleep 0.3
    shot "$1"
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    xdotool key "${2:-Return}"
    wait_gone "$box" "$1"
}

# The program beside a Splash folder, as an installation with a picture has it.
mkdir -p "$work/program/Splash" "$work/config" "$work/cache" "$work/data/applications" \
    "$work/temp" "$work/docs/a" "$work/docs/b c" "$work/docs/tree/sub" "$work/out"
cp "$bin/tessaly" "$work/program/"
convert -size 320x200 gradient:skyblue-navy "$work/program/Splash/welcome.png"
cp "$bin/Samples/Garden Salad.pdf" "$work/docs/a/x.pdf"
cp "$bin/Samples/Summer Menu.pdf" "$work/docs/b c/y.pdf"
cp "$bin/Samples/Kitchen Notes.pdf" "$work/docs/tree/sub/k.pdf"
# Two files that cannot be searched, for the closing message to name.
printf 'Shopping: salad, bread\n' > "$work/docs/tree/notes.pdf"
head -c 600 "$bin/Samples/Shopping List.pdf" > "$work/docs/tree/cut short.pdf"
# A scanned letter: pictures only; its second page mentions a salad.
"$bin/makescan" "$work/docs/tree/scanned letter.pdf" "Dear neighbour, thank you for the visit." \
    "We served a fresh salad at noon." || fail "no scan made"

# The PDF viewer is a stand-in, named as a viewer whose page argument is known,
# that notes what it was asked to open; nothing opens .xlsx files here.
mkdir -p "$work/viewer"
cat > "$work/viewer/evince" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >> "$work/opened.log"
EOF
chmod +x "$work/viewer/evince"
cat > "$work/data/applications/journey-viewer.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Journey viewer
Exec=$work/viewer/evince %U
MimeType=application/pdf;
EOF
printf '[Default Applications]\napplication/pdf=journey-viewer.desktop\n' > "$work/config/mimeapps.list"
touch "$work/opened.log"

export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export XDG_DATA_DIRS="$work/data" TEMP="$work/temp" HOME="$work" QT_QPA_PLATFORM=xcb
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION || true

# 1. Start: the splash alone, then the window with its title and lists.
"$work/program/tessaly" > "$work/tessaly.log" 2>&1 &
app_pid=$!
main=""
splash=$(wait_window '^Tessaly$' "the splash")
sleep 0.5
shot 01-splash
read -r width height < <(xdotool getwindowgeometry "$splash" | awk '/Geometry/ {split($2, g, "x"); print g[1], g[2]}')
[ "$width" -eq 320 ] && [ "$height" -eq 220 ] || fail "the first window is ${width}x${height}, not the splash"
[ "$(xdotool search --onlyvisible --name '^Tessaly$' | wc -l)" -eq 1 ] ||
    fail "another window shows while the splash is up"
wait_gone "$splash" "the splash"
main=$(wait_window '^Tessaly$' "the main window")
sleep 0.5
read -r width height < <(xdotool getwindowgeometry "$main" | awk '/Geometry/ {split($2, g, "x"); print g[1], g[2]}')
[ "$width" -eq 536 ] && [ "$height" -eq 639 ] || fail "the main window is ${width}x${height}"
shot 02-window

# 2. Two files from two folders in one go, typed as the dialog takes them.
click 120 2310 3840 405
dialog=$(wait_window '^Add File' "the open dialog")
type_into_dialog "$dialog" "\"$work/docs/a/x.pdf\" \"$work/docs/b c/y.pdf\""
wait_gone "$dialog" "the open dialog"

# 3. A folder and the folders below it.
click 4080 2310 3840 405
dialog=$(wait_window 'select folder' "the folder dialog")
type_into_dialog "$dialog" "$work/docs/tree"
wait_gone "$dialog" "the folder dialog"
sleep 0.5
shot 03-file-list

# 4. Search: the phrase, then Enter.
click 360 3600 7320 360
xdotool type --delay 2 "salad"
xdotool key Return
# The closing message names the scan and asks whether to read it (Enter would
# say no); the bar counts pages, then the scan's row comes after the others.
answer_box 04-done-asks alt+y
answer_box 04c-scan-read

# 5. Open All Files: each file once, at its first occurrence's page (the
# viewers start side by side, so the order of their notes is their own).
: > "$work/opened.log"
click 4080 7530 3840 405
sleep 2
# "salad" first occurs on page 1 of the first file, page 2 of the others; the
# viewer is asked to find the phrase there too.
expected=$(printf -- '--page-index=%s\n' "1 --find=salad $work/docs/a/x.pdf" \
    "2 --find=salad $work/docs/b c/y.pdf" "2 --find=salad $work/docs/tree/sub/k.pdf" \
    "2 --find=salad $work/docs/tree/scanned letter.pdf" | sort)
[ "$(sort "$work/opened.log")" = "$expected" ] ||
    fail "Open All Files opened: $(tr '\n' '|' < "$work/opened.log")"

# A double-click on a result of the first file opens it at that page.
: > "$work/opened.log"
xdotool mousemove --window "$main" 130 412 click --repeat 2 --delay 80 1
for _ in $(seq 50); do [ -s "$work/opened.log" ] && break; sleep 0.1; done
[ "$(cat "$work/opened.log")" = "--page-index=1 --find=salad $work/docs/a/x.pdf" ] ||
    fail "a double-click opened: $(tr '\n' '|' < "$work/opened.log")"
shot 04b-double-click

# 6. Save the results as text.
click 120 8040 3840 405
dialog=$(wait_window '^Save List' "the save dialog")
type_into_dialog "$dialog" "$work/out/results.txt"
wait_gone "$dialog" "the save dialog"
for _ in $(seq 50); do [ -s "$work/out/results.txt" ] && break; sleep 0.1; done
[ -s "$work/out/results.txt" ] || fail "no saved text"
for f in "a/x.pdf" "b c/y.pdf" "tree/sub/k.pdf"; do
    grep -q -F "$work/docs/$f" "$work/out/results.txt" || fail "the saved text lacks $f"
done
[ "$(grep -c -F "$work/docs/" "$work/out/results.txt")" -eq 8 ] || fail "the saved text has not 8 rows"
grep -F "$work/docs/" "$work/out/results.txt" | tail -n 1 | grep -q -F "$work/docs/tree/scanned letter.pdf" ||
    fail "the scan's row is not the last"

# 7. Copy to the clipboard.
click 120 8550 3840 405
answer_box 05-copied
xclip -o -selection clipboard > "$work/out/clipboard.txt" || fail "nothing on the clipboard"
[ "$(grep -c -F "$work/docs/" "$work/out/clipboard.txt")" -eq 8 ] || fail "the clipboard has not 8 rows"

# 8. Save a workbook where nothing can open it: the user is told where it is.
click 4080 8040 3840 405
dialog=$(wait_window '^Save Workbook' "the workbook dialog")
shot 06-workbook-dialog
type_into_dialog "$dialog" "$work/out/results.xlsx"
wait_gone "$dialog" "the workbook dialog"
answer_box 07-workbook-saved
[ -s "$work/out/results.xlsx" ] || fail "no workbook where it was asked to be"
unzip -tq "$work/out/results.xlsx" > /dev/null || fail "the workbook is not a valid file"
[ -z "$(ls -A "$work/temp")" ] || fail "left in TEMP: $(ls -A "$work/temp")"
shot 08-end

# 9. A long scan added, read on request, and stopped with Escape: nothing of
# the recognition may be left running or in TEMP.
"$bin/makescan" "$work/docs/long scan.pdf" 12 || fail "no long scan made"
click 120 2310 3840 405
dialog=$(wait_window '^Add File' "the open dialog")
type_into_dialog "$dialog" "\"$work/docs/long scan.pdf\""
wait_gone "$dialog" "the open dialog"
click 360 3600 7320 360
xdotool key Return
answer_box 09-asks-again alt+y
# A page being read: Tesseract with one of the run's page pictures (its
# short look at the installed languages does not count).
reading=""
for _ in $(seq 300); do
    pgrep -f "tesseract $work/temp/.*/page[0-9]+\\.pgm" > /dev/null && { reading=yes; break; }
    sleep 0.1
done
[ -n "$reading" ] || fail "no page is read after yes: $(ps -eo pid,etimes,args | grep -E 'tesseract|pdftoppm' | grep -v grep)"
click 360 3600 7320 360
xdotool key Escape
answer_box 10-stopped
# Only this run's: other programs on the machine may read pages too.
pgrep -f "tesseract $work/temp/" > /dev/null && fail "tesseract runs on after Escape"
pgrep -f "pdftoppm .*$work/temp/" > /dev/null && fail "pdftoppm runs on after Escape"
[ -z "$(ls -A "$work/temp")" ] || fail "left in TEMP after a stop: $(ls -A "$work/temp")"

# 10. A password-protected file: the closing message offers a password, and
# once it is typed into the box the file's rows come after the others. The
# next search opens it unasked; the password is written nowhere.
password='Sorrel-Gate-5'
qpdf --encrypt "$password" owner 256 -- "$work/docs/b c/y.pdf" "$work/docs/locked menu.pdf" ||
    fail "no protected file made"
click 120 2820 3840 405
for f in "locked menu.pdf" "a/x.pdf"; do
    click 120 2310 3840 405
    dialog=$(wait_window '^Add File' "the open dialog")
    type_into_dialog "$dialog" "\"$work/docs/$f\""
    wait_gone "$dialog" "the open dialog"
done
click 360 3600 7320 360
xdotool key Return
answer_box 11-offers-password alt+y
box=$(wait_window '^Tessaly$' "the password box")
sleep 0.3
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool type --delay 2 "$password"
shot 12-password-box
xdotool key Return
wait_gone "$box" "the password box"
answer_box 13-password-opened
copied_rows() { # shot-name
    click 120 8550 3840 405
    answer_box "$1"
    xclip -o -selection clipboard | grep -F "$work/docs/" || true
}
rows=$(copied_rows 14-copied)
[ "$(head -n 1 <<< "$rows" | grep -c -F "$work/docs/a/x.pdf")" -eq 1 ] || fail "the first row is not x.pdf's: $rows"
[ "$(tail -n 1 <<< "$rows" | grep -c -F "$work/docs/locked menu.pdf")" -eq 1 ] ||
    fail "the protected file's rows do not come last: $rows"
click 360 3600 7320 360
xdotool key Return
answer_box 15-password-known
[ "$(copied_rows 16-copied | grep -c -F "$work/docs/locked menu.pdf")" -ge 1 ] ||
    fail "the next search did not open the protected file"
grep -r -q -F "$password" "$work/config" "$work/cache" "$work/tessaly.log" &&
    fail "the password was written down"
[ -z "$(ls -A "$work/temp")" ] || fail "left in TEMP after a password: $(ls -A "$work/temp")"

# 11. A lease of two typed pages with a signed, scanned page between them: the
# question offers that page, German is ticked besides English (End, Space),
# and Alt+Y reads it: its row joins that of the typed page, which is not
# given twice.
"$bin/makescan" "$work/docs/typed.pdf" --text "The lease was signed in May." "The rent is paid monthly." &&
    "$bin/makescan" "$work/docs/signature.pdf" "Signed in Bremen with a green pen." &&
    qpdf --empty --pages "$work/docs/typed.pdf" 1 "$work/docs/signature.pdf" "$work/docs/typed.pdf" 2 \
        -- "$work/docs/lease.pdf" || fail "no lease made"
click 120 2820 3840 405
click 120 2310 3840 405
dialog=$(wait_window '^Add File' "the open dialog")
type_into_dialog "$dialog" "\"$work/docs/lease.pdf\""
wait_gone "$dialog" "the open dialog"
click 360 3600 7320 360
xdotool key ctrl+a
xdotool type --delay 2 "signed"
xdotool key Return
box=$(wait_window '^Tessaly$' "the question with the languages")
sleep 0.3
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key shift+Tab shift+Tab End space
sleep 0.2
shot 17-languages-picked
xdotool key alt+y
wait_gone "$box" "the question with the languages"
answer_box 18-page-read
click 120 8040 3840 405
dialog=$(wait_window '^Save List' "the save dialog")
type_into_dialog "$dialog" "$work/out/lease.txt"
wait_gone "$dialog" "the save dialog"
for _ in $(seq 50); do [ -s "$work/out/lease.txt" ] && break; sleep 0.1; done
[ "$(grep -c -F "$work/docs/lease.pdf" "$work/out/lease.txt")" -eq 2 ] ||
    fail "the lease has not 2 rows: $(cat "$work/out/lease.txt" 2>/dev/null)"
grep -q -x 'OcrLanguages=eng+deu' "$work/config/Marrowind/Tessaly.conf" ||
    fail "the languages picked are not kept: $(grep Ocr "$work/config/Marrowind/Tessaly.conf")"

kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""

# 12. After a restart the question offers the same choice: Alt+Y reads a new
# scan in English and German (a stand-in before Tesseract notes how it is
# asked).
mkdir -p "$work/wrap"
cat > "$work/wrap/tesseract" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >> "$work/tesseract.log"
exec "$(command -v tesseract)" "\$@"
EOF
chmod +x "$work/wrap/tesseract"
"$bin/makescan" "$work/docs/receipt.pdf" "Received with thanks, signed." || fail "no scan made"
main=""
PATH="$work/wrap:$PATH" "$work/program/tessaly" >> "$work/tessaly.log" 2>&1 &
app_pid=$!
splash=$(wait_window '^Tessaly$' "the splash after the restart")
wait_gone "$splash" "the splash"
main=$(wait_window '^Tessaly$' "the main window after the restart")
sleep 0.5
click 120 2310 3840 405
dialog=$(wait_window '^Add File' "the open dialog")
type_into_dialog "$dialog" "\"$work/docs/receipt.pdf\""
wait_gone "$dialog" "the open dialog"
click 360 3600 7320 360
xdotool type --delay 2 "signed"
xdotool key Return
answer_box 19-asks-after-restart alt+y
answer_box 20-read-after-restart
grep -q -e '-l eng+deu txt tsv$' "$work/tesseract.log" ||
    fail "after the restart Tesseract was asked: $(tr '\n' '|' < "$work/tesseract.log")"

kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
