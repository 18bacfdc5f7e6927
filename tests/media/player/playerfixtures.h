#pragma once
// Small sound and movie files made on the spot for the player's tests and
// its benchmark.
#include <QSize>
#include <QString>

namespace PlayerFixtures {

// 16-bit stereo PCM at 44.1 kHz: `toneSeconds` of a sine at `hz` (amplitude
// 0..1), then `silenceSeconds` of digital silence.
bool WriteWav(const QString& path, double toneSeconds, double silenceSeconds = 0, double hz = 1000,
              double amplitude = 0.8);
// An MP3 of a sine, with an ID3v2.3 tag (title, artist, album) in front when
// `tagged`; false when the encoder is missing.
bool WriteMp3(const QString& path, double seconds, bool tagged);
// An MP3 of a sine at `rate` Hz (below 32 kHz: MPEG-2), with the Info or
// Xing frame in front that encoders write by default when `lengthFrame`;
// false when the encoder is missing.
bool WriteMp3At(const QString& path, double seconds, int rate, bool lengthFrame);
// A free-format MP3 of a sine (bit-rate index 0 in every header: each
// frame's size is told only by the distance to the next), made from a
// constant-rate one; false when the encoder is missing.
bool WriteFreeFormatMp3(const QString& path, double seconds);
// A Theora movie in Ogg, w by h at 25 frames a second, with a Vorbis sound
// track when `sound`; false when an encoder is missing.
bool WriteVideo(const QString& path, int w, int h, int frames, bool sound = false);
// Runs a pipeline description to its end; its element named "out" writes
// `path`, and one named "in", when there is one, reads `input`. A video
// encoder named "enc" has its frames stamped from zero at their frame rate.
bool Encode(const QByteArray& description, const QString& path, const QString& input = QString());
// An MP3 of variable bit rate without a length header: `silenceSeconds` of
// silence (the smallest frames), then `noiseSeconds` of loud noise (the
// largest), so the first frames' bit rate says nothing of the rest.
bool WriteVbrMp3(const QString& path, double silenceSeconds, double noiseSeconds);
// The same as ADTS AAC.
bool WriteVbrAac(const QString& path, double silenceSeconds, double noiseSeconds);
// The same with the Xing frame in front, its frame count multiplied by
// `countFactor` (below 1: a header that says the song is shorter than it is).
bool WriteMisheadedVbrMp3(const QString& path, double silenceSeconds, double noiseSeconds, double countFactor);
// An MPEG-4 movie in MP4 of w by h bars at 10 frames a second, whose track
// says it is shown turned `degrees` clockwise (as a phone writes it into
// the track header's matrix); false when the encoder is missing.
bool WriteTurnedMp4(const QString& path, int w, int h, int frames, int degrees);
// A Motion JPEG movie in AVI of three `frame` pictures whose container
// header says `header` and whose pictures' own headers say `declared` (the
// real size when empty; with another size, the picture data is that of
// `frame` all the same); false when the encoder is missing.
bool WriteLyingAvi(const QString& path, QSize frame, QSize header, QSize declared = QSize());
// A small Standard MIDI File: four notes of half a second each.
QByteArray MidiFile();
// An APE tag (as put at the end of a file) holding `item` as its cover
// picture, with a header in front of its items when `header`.
QByteArray ApeTag(const QByteArray& item, bool header);
// The ID3v2.3 tag WriteMp3 puts in front.
QByteArray Id3Tag(const QString& title, const QString& artist, const QString& album);

} // namespace PlayerFixtures
