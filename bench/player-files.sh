#!/usr/bin/env bash
# Makes the awkward files the player benchmark clicks through, in DIR:
#   song.mp3    a 30 s MP3 of a tone
#   cover.mp3   the same behind an ID3 tag holding a 30 MB cover picture
#   h264.mp4    10 s of 1280x720 H.264 video with AAC sound
#   pipe.mp3    a FIFO
#   zeros.mp3   4 GB of zeros (a sparse file)
#   vbr10h.mp3  10 hours of VBR MP3 without a length header (a 30 s piece,
#               quiet then loud, repeated)
#   tail1g.mp3  30 s of VBR MP3, then 1 GB of zeros (sparse)
#   h264-4k.mp4, mpeg4-4k.avi   4 s of 3840x2160 H.264 and MPEG-4 video
#   full444-4k.mp4  4 s of 3840x2160 H.264 in 4:4:4, one key frame
#   photo.jpg   a 640x480 photo, to click after a 4K movie
#   movie.mpg, movie.ts, movie.wmv, sound.wma   MPEG and Windows Media kinds;
#               their pictures keep the odd time stamps of the libav encoders
#               (1000 hours on, or none), so they open but are no reference
#               for lengths: the player tests make well-stamped ones
# Usage: bench/player-files.sh DIR, then bench/player --window DIR/{cover.mp3,h264.mp4,pipe.mp3,zeros.mp3}
# and bench/player DIR/{song.mp3,cover.mp3,h264.mp4,vbr10h.mp3}; bench/player
# --window makes 4K videos of its own, the 4K files here are for trying the
# window by hand.
set -euo pipefail
dir=${1:?usage: player-files.sh DIR}
mkdir -p "$dir"
cd "$dir"
run() { gst-launch-1.0 -q "$@" >/dev/null; }
video="videotestsrc pattern=smpte num-buffers=250 ! video/x-raw,format=I420,width=640,height=480,framerate=25/1 !"
sound="audiotestsrc wave=sine freq=440 num-buffers=250 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2 !"
run audiotestsrc wave=sine freq=440 num-buffers=1300 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc ! filesink location=song.mp3
# ID3v2.3 with one APIC frame of 30 MB, its sizes in the tag's 7-bit form.
python3 - <<'PY'
import os, struct
picture = b'\xff\xd8\xff\xe0' + os.urandom(30 * 1024 * 1024)
body = b'\x00' + b'image/jpeg\x00' + b'\x03' + b'\x00' + picture
frame = b'APIC' + struct.pack('>I', len(body)) + b'\x00\x00' + body
n = len(frame)
size = bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
with open('cover.mp3', 'wb') as out:
    out.write(b'ID3\x03\x00\x00' + size + frame + open('song.mp3', 'rb').read())
PY
run videotestsrc pattern=smpte num-buffers=250 ! video/x-raw,format=I420,width=1280,height=720,framerate=25/1 ! x264enc ! h264parse ! mp4mux name=mux ! filesink location=h264.mp4 $sound avenc_aac ! mux.
rm -f pipe.mp3 && mkfifo pipe.mp3
rm -f zeros.mp3 && truncate -s 4G zeros.mp3
run audiotestsrc wave=white-noise volume=0 num-buffers=430 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc target=quality quality=0 ! filesink location=quiet.mp3
run audiotestsrc wave=white-noise num-buffers=860 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc target=quality quality=0 ! filesink location=loud.mp3
cat quiet.mp3 loud.mp3 > piece.mp3
python3 - <<'PY'
piece = open('piece.mp3', 'rb').read()
with open('vbr10h.mp3', 'wb') as out:
    for _ in range(1200):
        out.write(piece)
PY
cp piece.mp3 tail1g.mp3 && truncate -s +1G tail1g.mp3
rm -f quiet.mp3 loud.mp3 piece.mp3
uhd="videotestsrc pattern=ball num-buffers=100 ! video/x-raw,width=3840,height=2160,framerate=25/1"
run $uhd ! x264enc speed-preset=superfast ! h264parse ! mp4mux ! filesink location=h264-4k.mp4
run $uhd ! avenc_mpeg4 bitrate=20000000 ! avimux ! filesink location=mpeg4-4k.avi
run videotestsrc pattern=ball num-buffers=100 ! video/x-raw,format=Y444,width=3840,height=2160,framerate=25/1 ! \
    x264enc speed-preset=ultrafast key-int-max=250 ! h264parse ! mp4mux ! filesink location=full444-4k.mp4
run videotestsrc pattern=smpte num-buffers=1 ! video/x-raw,width=640,height=480 ! jpegenc ! filesink location=photo.jpg
run $video avenc_mpeg4 ! mpeg4videoparse ! mpegpsmux name=mux ! filesink location=movie.mpg $sound avenc_mp2 ! mpegaudioparse ! mux.
run $video avenc_mpeg4 ! mpeg4videoparse ! mpegtsmux name=mux ! filesink location=movie.ts $sound avenc_mp2 ! mpegaudioparse ! mux.
run $video avenc_wmv2 ! asfmux name=mux ! filesink location=movie.wmv $sound avenc_wmav2 ! mux.
run $sound avenc_wmav2 ! asfmux ! filesink location=sound.wma
ls -la "$dir"
