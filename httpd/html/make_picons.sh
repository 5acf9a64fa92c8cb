#!/usr/bin/env bash
# Writes the built-in picons of the special clips (80x45 JPEGs) into img/ with ffmpeg's
# own test sources; run from this folder to remake them.
set -euo pipefail
mkdir -p img
pic() {  # name source
  ffmpeg -loglevel error -y -f lavfi -i "$2" -frames:v 1 -q:v 5 -fflags +bitexact -flags:v +bitexact "img/$1.picon.jpg"
}
pic test "smptebars=size=80x45"
pic vtr_tc "testsrc=size=80x45:rate=1"
pic black "color=c=black:size=80x45"
pic film "color=c=0x806040:size=80x45"
pic edit "color=c=0x305080:size=80x45"
