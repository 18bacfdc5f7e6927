#pragma once
// What the JPEG decoder hands libjpeg besides the picture's own settings: the
// opened file as its input, read piece by piece, the processor of the
// segments it would otherwise keep whole, and the error and progress records
// through which they and the decoder stop a decode and count its work.
#include "media/decode/picturedecoder.h"

#include <QByteArray>
#include <QFile>
#include <csetjmp>
#include <cstdio>
// clang-format off: jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

namespace PictureDecoder::JpegSource {

struct JpegError {
    jpeg_error_mgr mgr; // first: libjpeg hands back a pointer to it
    jmp_buf jump;
    PictureFailure why = PictureFailure::Damaged;
};

// Ends the decode at once with `why`, back at the decoder's setjmp.
[[noreturn]] void Stop(j_common_ptr cinfo, PictureFailure why);

struct JpegProgress {
    jpeg_progress_mgr mgr; // first: libjpeg hands back a pointer to it
    qint64 workLimit = 0;
    qint64 work = 0;
    int scan = 0;
};

// The opened file as libjpeg's input, read piece by piece as the decoder
// asks: a valid picture followed by gigabytes costs only the picture.
//
// libjpeg searches for the marker after a scan (or a restart marker) a byte
// at a time, through as many bytes as the file holds. Between two calls of
// the progress monitor it decodes at most one row of blocks, so what it takes
// of the file in that time, less the segments it passes over by their
// lengths, is that row's coded data and the stray bytes of its searches.
// Once that is more than the row may hold and the stray bytes a damaged
// header may have, the data ends there, as in a file cut short.
struct FileSource {
    jpeg_source_mgr mgr; // first: libjpeg hands back a pointer to it
    QFile* file = nullptr;
    qint64 size = 0;
    QByteArray buffer;
    JOCTET fakeEnd[2] = {0xFF, JPEG_EOI};
    // Bytes handed to libjpeg since the progress monitor was last called,
    // less the segment bodies it passed over by their lengths, and how many
    // it may take so: no bound while the header is read, whose search was
    // bounded before.
    qint64 taken = 0;
    qint64 allowed = -1;
    bool ended = false;

    // Bytes of the file that the decoder has not taken yet.
    qint64 Left() const { return qMax<qint64>(0, size - file->pos() + qint64(mgr.bytes_in_buffer)); }

    static void Init(j_decompress_ptr) {}
    static void Term(j_decompress_ptr) {}
    static boolean Fill(j_decompress_ptr cinfo);
    static void Skip(j_decompress_ptr cinfo, long count);
    // The next byte; the source never suspends, and gives an end marker
    // where the file ends.
    static JOCTET Next(j_decompress_ptr cinfo);
    // The next `n` bytes, appended to `out`.
    static void Take(j_decompress_ptr cinfo, qint64 n, QByteArray& out);

    void Attach(j_decompress_ptr cinfo, QFile& from);
};

// The segments libjpeg would otherwise pass over or keep whole, one
// marker kind at a time: of them the program reads only the first EXIF
// segment, for the orientation. The others are passed over by their lengths,
// so a file of many costs only its bytes, each counted as work and each
// hearing the cancel.
struct Segments {
    QByteArray exif;
    bool exifSeen = false;

    static boolean Pass(j_decompress_ptr cinfo);

    void Attach(j_decompress_ptr cinfo);
};

} // namespace PictureDecoder::JpegSource
