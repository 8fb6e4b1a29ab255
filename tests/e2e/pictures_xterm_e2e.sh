#!/usr/bin/env bash
# F5 in a real terminal that draws sixel pixels: xterm as a VT340 under a
# virtual X server. A picture of four coloured quadrants on the first card;
# after F5 a screenshot shows the four colours where the picture stands; after
# Esc the same places show the card again, pixel for pixel as before F5.
source "$(dirname "$0")/lib.sh"

for tool in Xvfb xterm import convert xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP [$E2E_NAME]: $tool is not installed"; exit 77; }
done
e2e_init "$1"

mkdir KARTOTEK.BILDER
convert -size 200x150 xc:red -size 200x150 xc:lime +append \
    \( -size 200x150 xc:blue -size 200x150 xc:yellow +append \) -append \
    KARTOTEK.BILDER/H0-001.png || fail "cannot make the test picture"
profile KARTOTEK.KTD 0 >Kartotek.PRO

# A display of our own: the server picks a free number and says it.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >"$E2E_STATE/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 -u "$displayfd" display_number ||
    { kill "$xvfb_pid" 2>/dev/null; echo "SKIP [$E2E_NAME]: Xvfb cannot run here"; exit 77; }
export DISPLAY=":$display_number"
cleanup_x() {
    [[ -n "${xterm_pid:-}" ]] && kill "$xterm_pid" 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    e2e_cleanup
}
trap cleanup_x EXIT

xterm -ti vt340 -fa Monospace -fs 10 -geometry 80x25+0+0 -xrm 'XTerm*borderWidth: 0' \
    -e sh -c "cd '$WORK' && LANG=C.UTF-8 TERM=xterm-256color ./ktmain 2>'$E2E_STATE/err'" &
xterm_pid=$!

shot() { import -window root "$E2E_STATE/shot.png" 2>/dev/null; }
# pixel X Y: the colour at that place of the last screenshot, as "r,g,b" (0-255).
pixel() {
    convert "$E2E_STATE/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
# near R,G,B WANT: each channel within 40 of the wanted one.
near() {
    local IFS=,
    read -r r g b <<<"$1"
    read -r R G B <<<"$2"
    ((${r:-999} - R < 40 && R - ${r:-999} < 40 && ${g:-999} - G < 40 && G - ${g:-999} < 40 &&
        ${b:-999} - B < 40 && B - ${b:-999} < 40))
}

# The card text, then the cell size from the window: 80 x 25 cells.
xterm_window() { xdotool search --onlyvisible --pid "$xterm_pid" >/dev/null; }
wait_until "the xterm window" 20 xterm_window
window="$(xdotool search --onlyvisible --pid "$xterm_pid" | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$window")"
cw=$((WIDTH / 80))
ch=$((HEIGHT / 25))
# The title line's cyan (0 on 3) at its left end says the main screen stands.
title_shown() { shot && near "$(pixel $((X + cw / 2)) $((Y + ch / 2)))" "0,205,205"; }
wait_until "the main screen" 20 title_shown

# A 4:3 picture in 78 x 12 cells: 12 rows high from row 10, centred; the
# quadrants' centres lie a quarter in from each edge.
ph=$((12 * ch))
pw=$((ph * 4 / 3))
left=$(((80 * cw - pw) / 2))
top=$((9 * ch))
xs=($((X + left + pw / 4)) $((X + left + 3 * pw / 4)))
ys=($((Y + top + ph / 4)) $((Y + top + 3 * ph / 4)))
places=("${xs[0]} ${ys[0]}" "${xs[1]} ${ys[0]}" "${xs[0]} ${ys[1]}" "${xs[1]} ${ys[1]}")
colours=("255,0,0" "0,255,0" "0,0,255" "255,255,0")
before=()
for p in "${places[@]}"; do before+=("$(pixel $p)"); done

# Without a window manager the keyboard goes to the window under the
# pointer, which starts in the middle of the screen, over the terminal.
xdotool key F5
quadrants() {
    shot || return 1
    local i
    for i in 0 1 2 3; do near "$(pixel ${places[$i]})" "${colours[$i]}" || return 1; done
}
wait_until "the four quadrants after F5" 20 quadrants

xdotool key Escape
card_again() {
    shot || return 1
    local i
    for i in 0 1 2 3; do [[ "$(pixel ${places[$i]})" == "${before[$i]}" ]] || return 1; done
}
wait_until "the card where the picture stood after Esc" 20 card_again
[[ ! -s "$E2E_STATE/err" ]] || fail "ktmain wrote: $(cat "$E2E_STATE/err")"
echo "PASS [$E2E_NAME]"
