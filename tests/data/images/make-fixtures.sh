#!/bin/sh
# Makes the PNG, TGA and DDS fixtures of tests/render/ToolImageFilesTest.cpp with ImageMagick 6
# and, beside each, its pixels as ImageMagick decodes them (8-bit RGBA, rows top to bottom) in
# NAME.rgba. Run in an empty folder: CONVERT=/usr/bin/convert-im6.q16 sh make-fixtures.sh
set -e
C=${CONVERT:-convert}
S="-size 13x7 xc:black"
# colour source: red across, green down, blue in a pattern; alpha in bands of 0, 96, 200, 255
$C $S -channel R -fx 'i/12' -channel G -fx 'j/6' -channel B -fx '((i*3+j*5)%7)/6' +channel -depth 8 rgb.png
$C rgb.png -alpha set -channel A -fx 'i<3?0:(i<6?96/255:(i<9?200/255:1))' +channel -depth 8 rgba.png
$C rgb.png -colorspace Gray -depth 8 grey.png
$C rgba.png -colorspace Gray -depth 8 -alpha on greya.png
# -auto-orient: a TGA stored bottom row first is read back as ImageMagick keeps it, in file
# order, until it is turned the right way up
p() { out=$1; shift; $C "$@" "$out"; $C "$out" -auto-orient -depth 8 rgba:"${out%.*}.rgba"; }
# the same with a format prefix for the output: q PREFIX OUT ARGS...
q() { pre=$1; out=$2; shift 2; $C "$@" "$pre$out"; $C "$out" -auto-orient -depth 8 rgba:"${out%.*}.rgba"; }
p g1.png grey.png -threshold 50% -depth 1 -define png:bit-depth=1 -define png:color-type=0
p g2.png grey.png -posterize 4 -depth 2 -define png:bit-depth=2 -define png:color-type=0
p g2i.png grey.png -posterize 4 -depth 2 -define png:bit-depth=2 -define png:color-type=0 -interlace PNG
p g4.png grey.png -posterize 16 -depth 4 -define png:bit-depth=4 -define png:color-type=0
p g8.png grey.png -define png:color-type=0 -define png:bit-depth=8
p g8t.png grey.png -fill 'gray(77)' -draw 'point 2,3' -draw 'point 5,1' -transparent 'gray(77)' -define png:color-type=0 -define png:bit-depth=8
p g16.png grey.png -depth 16 -define png:color-type=0 -define png:bit-depth=16
p rgb8.png rgb.png -define png:color-type=2 -define png:bit-depth=8
p rgb8t.png rgb.png -fill 'rgb(0,255,0)' -draw 'point 4,2' -draw 'point 11,6' -transparent 'rgb(0,255,0)' -define png:color-type=2 -define png:bit-depth=8
p rgb16.png rgb.png -depth 16 -define png:color-type=2 -define png:bit-depth=16
p rgb16i.png rgb.png -depth 16 -define png:color-type=2 -define png:bit-depth=16 -interlace PNG
q PNG8: p1.png rgb.png +dither -colors 2 -define png:bit-depth=1
q PNG8: p2.png rgb.png +dither -colors 4 -define png:bit-depth=2
q PNG8: p4t.png rgba.png +dither -colors 16 -define png:bit-depth=4
q PNG8: p4ti.png rgba.png +dither -colors 16 -define png:bit-depth=4 -interlace PNG
q PNG8: p8t.png rgba.png
# left to choose, the writer picks an 8-bit palette whose tRNS has partial alphas
p p8a.png rgba.png
p ga8.png greya.png -define png:color-type=4 -define png:bit-depth=8
p ga16.png greya.png -depth 16 -define png:color-type=4 -define png:bit-depth=16
p rgba8.png rgba.png -define png:color-type=6 -define png:bit-depth=8
p rgba8i.png rgba.png -define png:color-type=6 -define png:bit-depth=8 -interlace PNG
p rgba16.png rgba.png -depth 16 -define png:color-type=6 -define png:bit-depth=16
# 256 distinct colours, so that a colour-mapped TGA gets a full 256-entry map
$C -size 16x16 xc:black -channel R -fx 'i/15' -channel G -fx 'j/15' -channel B -fx '((i*5+j*3)%16)/15' +channel -depth 8 c256.png
p t2.tga rgb.png -type TrueColor
p t2a.tga rgba.png
p t2td.tga rgb.png -type TrueColor -orient TopLeft
p t10.tga rgb.png -type TrueColor -compress RLE
p t10a.tga rgba.png -compress RLE
p t10atd.tga rgba.png -compress RLE -orient TopLeft
p t1.tga c256.png -type Palette -set comment made-by-a-tool
p t9.tga c256.png -type Palette -compress RLE
# fewer than 256 colours: a colour map of 92 entries
p t1short.tga rgb.png
p t3.tga rgb.png -type Grayscale
p t11.tga rgb.png -type Grayscale -compress RLE
p tm.tga rgb.png -fill 'rgb(255,0,255)' -draw 'point 1,1' -draw 'point 2,1' -fill 'rgb(252,3,252)' -draw 'point 3,3' \
  -fill 'rgb(251,0,255)' -draw 'point 4,4' -fill 'rgb(255,4,255)' -draw 'point 5,5' -fill 'rgb(255,0,251)' -draw 'point 6,6' \
  -alpha off -type TrueColor -orient TopLeft
p d1.dds rgb.png -define dds:compression=dxt1 -define dds:mipmaps=0
p d5.dds rgba.png -define dds:compression=dxt5 -define dds:mipmaps=0
p dn.dds rgba.png -define dds:compression=none -define dds:mipmaps=0
p dnx.dds rgb.png -define dds:compression=none -define dds:mipmaps=0
p d1m.dds c256.png -define dds:compression=dxt1
p dnm.dds c256.png -alpha set -define dds:compression=none
rm rgb.png rgba.png grey.png greya.png c256.png
