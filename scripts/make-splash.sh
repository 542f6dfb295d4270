#!/usr/bin/env bash
# Draws the search animation (app/images/search1.gif): a trace sweeping
# across a small oscilloscope screen. Run by hand when the drawing changes;
# the GIF itself is kept in the repository.
set -euo pipefail
out=${1:-$(dirname "$0")/../app/images/search1.gif}
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=16
for ((f = 0; f < frames; f++)); do
  # Screen with a grid, 260 x 200 at (20, 90).
  args=(-size 300x450 xc:'#1e2a36' -fill '#0b1016' -stroke '#3c5064' -draw 'rectangle 20,90 280,290')
  for ((x = 46; x < 280; x += 26)); do args+=(-stroke '#2a3a4a' -draw "line $x,91 $x,289"); done
  for ((y = 115; y < 290; y += 25)); do args+=(-stroke '#2a3a4a' -draw "line 21,$y 279,$y"); done
  # The square wave drawn up to the sweep position.
  limit=$((20 + (f + 1) * 260 / frames))
  path=""
  for ((x = 20; x <= limit; x += 2)); do
    if (( ((x - 20) / 32) % 2 == 0 )); then y=140; else y=240; fi
    path+="$x,$y "
  done
  args+=(-fill none -stroke '#4dd0ff' -strokewidth 2 -draw "polyline $path")
  args+=(-stroke '#ffcc33' -strokewidth 1 -draw "line $limit,91 $limit,289")
  dots=$(printf '%*s' $((f % 4)) '' | tr ' ' '.')
  args+=(-stroke none -fill '#d8e4f0' -pointsize 18 -draw "text 20,340 'Searching$dots'")
  args+=(-fill '#8aa0b4' -pointsize 12 -draw "text 20,365 'looking for the instrument'")
  "$convert" "${args[@]}" "$work/f$(printf %02d "$f").png"
done
"$convert" -delay 12 -loop 0 "$work"/f*.png -layers Optimize "$out"
echo "wrote $out"
