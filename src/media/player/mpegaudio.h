#pragma once
// MPEG audio (Layers I, II and III) and ADTS AAC recognised by their bytes,
// and their length counted frame by frame. The hand-made MP3 pipeline is only
// for files whose bytes are MPEG audio, whatever their name says; and the
// parsers' own length is a guess from the first frames' bit rate, which is
// far off for a VBR file without a length header (a quiet start makes a
// short song look long).
//
// A count reads the whole file: it belongs on a worker, with a cancel.
#include <QByteArray>
#include <atomic>

class QIODevice;

namespace MpegAudio {

// Bytes taken by the ID3v2 tag at the start of `head` (its first 10 bytes
// suffice), its footer included; 0 without one.
qint64 TagSize(const QByteArray& head);

// The offset in `data` of the first frame header followed right after its
// frame by a second header of the same version, layer and sample rate; -1
// when there is none.
qint64 FindFrames(const QByteArray& data);

// Where the sound of `file` lies: from past the ID3v2 tags and any padding
// at its start to the APE and ID3v1 tags at its end, or to its end.
struct Stretch {
    qint64 start = 0;
    qint64 end = 0;
};

// Tags are stepped over by the sizes their headers give, and the file is
// read in pieces: every function below looks at `cancel` before each piece
// it reads, and gives nothing (false, 0, a stretch from where it stopped)
// once it was set.
Stretch SoundStretch(QIODevice& file, const std::atomic<bool>* cancel = nullptr);

// True when `file` holds MPEG audio: three frames of one stream in a row at
// the start, after the ID3v2 tags and any padding. Free format (frames whose
// size only the distance to the next tells) is MPEG audio too. Leaves the
// position anywhere.
bool Sniff(QIODevice& file, const std::atomic<bool>* cancel = nullptr);
// The same for ADTS AAC frames.
bool SniffAdts(QIODevice& file, const std::atomic<bool>* cancel = nullptr);

// The length in seconds of every frame of the file, each at its own sample
// rate (files joined end to end may differ), read in pieces; 0 when no
// frames are found or when `cancel` was set meanwhile. A length header
// (Xing, Info, VBRI) in the first frame is taken without reading the frames
// it counts when the file agrees with it: the frames seen along the stream
// could make up its bytes in its number of frames, they end where it says,
// and after them come nothing but tags or another file joined on (behind a
// tag, with a header of its own, or of another kind); otherwise every frame
// is counted. A tag met inside the stream is stepped over whole.
// `fromHeader`, when given, tells whether a header stood for frames it
// counts: the length is then the encoder's word, which may be wrong by up
// to a quarter without the frames looked at showing it.
double Length(QIODevice& file, const std::atomic<bool>* cancel = nullptr, bool* fromHeader = nullptr);
// The length of every frame of the file, counted one by one whatever a
// length header says: the real length, known once the whole file was read.
double FrameLength(QIODevice& file, const std::atomic<bool>* cancel = nullptr);
// The same for ADTS AAC, which has no length header at all.
double AdtsLength(QIODevice& file, const std::atomic<bool>* cancel = nullptr);

} // namespace MpegAudio
