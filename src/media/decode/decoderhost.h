#pragma once
// The program's side of its decoder processes. Pictures that Qt's readers or
// ImageMagick decode are decoded in a child process made from the
// `varolune-decoder` program built with this one: each serves one file and
// ends, and a few wait, started ahead; each gets the
// descriptor of a file the program opened itself, and gives the pixels back
// in shared memory that becomes the QImage (or, where a hard file-size limit
// leaves no room for that memory, over its socket into the program's own). Each child runs under an
// address-space and a CPU limit; a decode that is no longer wanted (its
// cancel token, or Quit) kills its child at once, and a child that crashes,
// is killed by its limits or runs past its time gives a damaged file. The
// next decode gets a fresh child. Runs on any thread; never on the window's,
// since it waits for the child.
#include "media/decode/decoderwire.h"
#include "media/decode/picturedecoder.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

namespace DecoderHost {

struct Job {
    // PictureWeight::FormatName of the kind the content was found to be.
    QByteArray format;
    QSize fitInto;
    int longSide = 0;
    // The canvas the file's header declared, weighed before the decode (the
    // decoder's picture is never larger); empty when it was not weighed.
    QSize weighed;
    // The header declared samples of more than 8 bits: only then may the
    // decoder answer at 64 bits a pixel.
    bool deep = false;
    // The file's size; -1 when not known. The decoder's reading of it is
    // the medium's time, and counts as its progress.
    qint64 fileBytes = -1;
};

// Decodes the file open at `fd` (read from its start; the descriptor stays
// the caller's). Hears the calling thread's CancelScope and the program's
// quit. Nothing the decoder answers is believed unchecked: its shared memory
// must be sealed against change and as large as the picture, rounded up to a
// page and no larger (pixels sent over the socket instead must come whole, in
// datagrams that are not empty, and are weighed before the program makes
// room for them), and the picture's size, format, line length and resolution
// within their ranges,
// the memory rule (in bytes) and what was asked, its bytes a pixel within
// what the header's samples need; an answer that is not gives a damaged file
// and costs that decoder its life. A decoder that stops making progress
// (stopped, or asleep without using any CPU or reading any of its file for a
// few seconds), or that is
// ended from outside before it answers (killed by the user or the
// out-of-memory killer), is replaced and the picture tried once more on a
// fresh one; one that crashes on its own gives a damaged file. A decoder
// found gone before it had the picture costs nothing: the next one takes it.
DecodedPicture Decode(int fd, const Job& job);

// What a decoder's answer gives, with `shared` the descriptor that came
// with it (-1 for none; it stays the caller's) and `surplus` set when more
// came: the picture only when every check above holds, else a damaged file
// and `lied` set, for the decoder that said it must not be trusted again.
DecodedPicture Answered(const DecoderWire::Answer& answer, int shared, bool surplus, const Job& job, bool& lied);

// Kills every decoder process, idle or busy (at Quit; busy ones are killed
// by their waiting threads as soon as they see the quit).
void EndAll();

struct Limits {
    // Address space of a child: the picture-memory rule for the picture, as
    // much again for the reader's own copy and for the shared copy, and the
    // file read whole by ImageMagick, besides the libraries.
    qint64 addressSpace = PictureDecoder::kMaxBytes * 4 + (qint64(512) << 20);
    // CPU seconds of one decode, and how long the program waits for it.
    // The wait counts only the time the decoder spends on its own: not the
    // time it waits for its file's medium, nor the time its bytes take to
    // come, however slow the medium is.
    int cpuSeconds = 30;
    int waitMs = 60000;
    // The decoder program; empty for the one beside the program (tests start
    // decoders of their own making).
    QString program;
    // The program is the decoders' starter, as the one beside the program
    // is (it runs it in place of itself); a program that serves its socket
    // as a decoder otherwise.
    bool starter = false;
};
// For tests: limits of the children started from now on (the idle ones go).
void SetLimits(const Limits& limits);
Limits CurrentLimits();

// The decoder processes alive now, idle or busy (tests and benches).
QList<qint64> Processes();

} // namespace DecoderHost
