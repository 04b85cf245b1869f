#!/bin/sh
# Makes the sky's images under Assets/Sky with ImageMagick: the three 2-D
# cloud layers (white, coverage in the opacity) and their height maps, the
# star mask and star colours, the moon and its round filter. Tileable noise:
# random pixels blurred with the image wrapped round.
set -e
cd "$(dirname "$0")/../Assets/Sky"
noise() { # seed blur low high
    convert -seed "$1" -size 256x256 xc:gray +noise Random -colorspace gray -virtual-pixel tile \
        -blur 0x"$2" -auto-level -level "$3"%,"$4"% -compress RLE "$5"
}
for i in 1 2 3; do
    noise $((i * 7)) $((8 + i * 4)) 45 80 /tmp/sky_cover_$i.png
    convert -size 256x256 xc:white /tmp/sky_cover_$i.png -alpha off -compose CopyOpacity -composite \
        -compress RLE cloud${i}_diff.tga
    noise $((i * 7)) $((4 + i * 2)) 20 90 cloud${i}_bump.tga
done
convert -seed 5 -size 256x256 xc:gray +noise Random -colorspace gray -threshold 99.4% -compress RLE starsmask.tga
convert -seed 6 -size 256x256 xc:gray +noise Random -virtual-pixel tile -blur 0x10 -auto-level \
    -fill white -colorize 55% -compress RLE starstextures.tga
noise 9 3 25 75 /tmp/sky_moon_surface.png
convert -size 128x128 xc:black -fill white -draw "circle 64,64 64,4" -blur 0x1.5 /tmp/sky_moon_disc.png
convert \( /tmp/sky_moon_surface.png -resize 128x128 -fill white -colorize 35% \) /tmp/sky_moon_disc.png \
    -alpha off -compose CopyOpacity -composite -compress RLE Moon.tga
convert /tmp/sky_moon_disc.png -compress RLE MoonFilter.tga
rm -f /tmp/sky_cover_*.png /tmp/sky_moon_*.png
