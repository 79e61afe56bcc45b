#!/usr/bin/env bash
# Builds visualization.orvane/resources/icon.png: a dark emblem of sound arcs
# above the lettering. The scenes sample the lettering from the fixed window
# u 0.135..0.865, v 0.765..0.887 and mask it by brightness (0.16..0.65 of the
# brightest channel), so everything in that window except the letters must stay
# near black and the letters themselves must be bright.
#
# Needs ImageMagick (convert) and the DejaVu fonts (fonts-dejavu-core).
# Usage: tools/make-icon.sh [output.png]
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:-$repo_root/visualization.orvane/resources/icon.png}"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
lettering="ORVANE"

command -v convert >/dev/null || { echo "make-icon: ImageMagick's convert is missing" >&2; exit 1; }
[[ -r "$font" ]] || { echo "make-icon: font $font is missing" >&2; exit 1; }

readonly size=512
# Lettering window in pixels of a 512 icon: x 69.1..442.9, y 391.7..454.1.
readonly window_x=69 window_y=392 window_w=374 window_h=62
# Letters stay this far inside the window so the filtered samples at its
# border see only background.
readonly letters_max_w=340 letters_max_h=44

# Centre of the arcs, high enough that their glow dies out before the window.
readonly cx=256 cy=206

# Palette as 8-bit colours: rose, mint, lavender, red, silver.
readonly rose='#F0B0C7' mint='#A1DECC' lavender='#C2BDF5' red='#DB3345' silver='#A8BAD1'

# A circular arc as a filled band with round ends: ImageMagick 6 strokes
# open paths unreliably (it closes arcs with a chord), fills are exact.
# Arguments: radius, start and end angle in degrees (clockwise from +x,
# y downwards), band width.
arc_band() {
    awk -v cx="$cx" -v cy="$cy" -v r="$1" -v a0="$2" -v a1="$3" -v w="$4" 'BEGIN {
        d = atan2(0, -1) / 180; steps = 48; h = w / 2
        printf "polygon"
        for (i = 0; i <= steps; i++) {
            a = (a0 + (a1 - a0) * i / steps) * d
            printf " %.2f,%.2f", cx + (r + h) * cos(a), cy + (r + h) * sin(a)
        }
        for (i = steps; i >= 0; i--) {
            a = (a0 + (a1 - a0) * i / steps) * d
            printf " %.2f,%.2f", cx + (r - h) * cos(a), cy + (r - h) * sin(a)
        }
        for (e = 0; e < 2; e++) {
            a = (e ? a1 : a0) * d; x = cx + r * cos(a); y = cy + r * sin(a)
            printf " circle %.2f,%.2f %.2f,%.2f", x, y, x + h, y
        }
        printf " "
    }'
}

# Pairs of arcs opening left and right, like waves leaving a source.
# Arguments: radius, half opening in degrees, band width, colour.
wave_pair() {
    local radius=$1 half=$2 width=$3 colour=$4
    printf 'fill %s ' "$colour"
    arc_band "$radius" "$((-half))" "$half" "$width"
    arc_band "$radius" "$((180 - half))" "$((180 + half))" "$width"
}

# Broken outer ring: arcs every 45 degrees with small gaps.
outer_ring() {
    local radius=$1 colour=$2 angle
    printf 'fill %s ' "$colour"
    for angle in 0 45 90 135 180 225 270 315; do
        arc_band "$radius" "$((angle + 6))" "$((angle + 39))" 3
    done
}

arcs="stroke none "
arcs+="$(outer_ring 168 "$silver")"
arcs+="$(wave_pair 138 34 7 "$lavender")"
arcs+="$(wave_pair 108 40 9 "$mint")"
arcs+="$(wave_pair 78 46 11 "$rose")"
arcs+="fill $red circle $cx,$cy $((cx + 30)),$cy "
arcs+="fill $rose circle $cx,$cy $((cx + 11)),$cy"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Letters: a white-on-black mask trimmed to the glyphs and shrunk to fit.
convert -background black -fill white -font "$font" -pointsize 58 -kerning 14 \
    label:"$lettering" -trim +repage \
    -resize "${letters_max_w}x${letters_max_h}>" \
    -gravity center -background black -extent "${window_w}x${window_h}" \
    "$tmp/letters-mask.png"

# Rose-tinted silver at the left to lavender-tinted silver at the right, every
# channel kept above 0.85 at full coverage.
convert -size "${window_w}x${window_h}" -define gradient:direction=East \
    gradient:'#FAE3EE-#E6E2FF' \
    "$tmp/letters-mask.png" -compose Multiply -composite \
    "$tmp/letters.png"

# Sharp arcs on black, plus a wide and a narrow glow of the same shapes.
convert -size "${size}x${size}" xc:black -draw "$arcs" "$tmp/arcs.png"

convert -size "${size}x${size}" radial-gradient:'#0A0F19-#030509' \
    \( "$tmp/arcs.png" -blur 0x14 -evaluate Multiply 0.9 \) -compose Screen -composite \
    \( "$tmp/arcs.png" -blur 0x4 -evaluate Multiply 0.6 \) -compose Screen -composite \
    \( "$tmp/arcs.png" -evaluate Multiply 0.85 \) -compose Screen -composite \
    "$tmp/letters.png" -geometry "+${window_x}+${window_y}" -compose Screen -composite \
    -alpha off -depth 8 -strip \
    -define png:color-type=2 -define png:exclude-chunks=date,time \
    "$output"

echo "make-icon: wrote $output"
