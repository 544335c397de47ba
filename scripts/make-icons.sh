#!/usr/bin/env bash
# Draws the Murmelvane vane mark and writes the icon files into icons/.
# Run by hand when the artwork changes; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/../icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

teal='#0e6e6a'; cream='#f5f1e3'; amber='#f2b134'
convert -size 1024x1024 "xc:$teal" \
  -fill "$cream" -stroke none \
  -draw "rectangle 496,330 528,840" \
  -draw "roundrectangle 392,820 632,872 20,20" \
  -draw "rectangle 250,306 770,354" \
  -draw "polygon 740,250 900,330 740,410" \
  -draw "polygon 130,236 330,236 380,330 330,424 130,424 200,330" \
  -fill "$amber" -draw "circle 512,330 512,382" \
  -alpha off "$work/mark.png"

sized() { convert "$work/mark.png" -filter Lanczos -resize "$1x$1" -alpha off "PNG32:$2"; }
sized 32 32x32.png
sized 128 128x128.png
sized 256 128x128@2x.png
for s in 32 16 24 48 64 256; do sized "$s" "$work/ico-$s.png"; done
# Windows icon group: 32-bit images of 32, 16, 24, 48, 64 and 256 pixels, in that order.
convert "$work"/ico-{32,16,24,48,64,256}.png -alpha on -define icon:format=bmp icon.ico 2>/dev/null \
  || convert "$work"/ico-{32,16,24,48,64,256}.png -alpha on icon.ico

# macOS icon container: PNG elements ic07 (128), ic08 (256), ic09 (512), ic10 (1024).
sized 512 "$work/512.png"
cp "$work/mark.png" "$work/1024.png"
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
elements = [(b"ic07", open("128x128.png", "rb").read()),
            (b"ic08", open(f"{work}/ico-256.png", "rb").read()),
            (b"ic09", open(f"{work}/512.png", "rb").read()),
            (b"ic10", open(f"{work}/1024.png", "rb").read())]
body = b"".join(k + struct.pack(">I", len(d) + 8) + d for k, d in elements)
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", len(body) + 8) + body)
PY
