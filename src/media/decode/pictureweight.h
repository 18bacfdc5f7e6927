#pragma once
// Which picture kind a file holds, and what its decode will take, told from
// its header before any decoder sees it. A picture is only ever decoded as
// one of the program's kinds (PICT, JPEG, JPEG 2000, TIFF, GIF, Photoshop,
// PNG, BMP, Targa), chosen by the content's signature (by the name only for
// PICT and Targa, which have none): an SVG or a WebP named like a photo is no
// picture here, whatever a library could make of it. The weight is the
// canvas the kind's decoder allocates (a GIF's screen, a PNG's header, the
// first TIFF page, a BMP's header, a JPEG 2000 size segment wherever its
// boxes put it; a PICT's largest canvas, and beside it the pixel maps its
// opcodes declare: PictWeight), checked against the memory rule and against what the bytes
// could carry at the kind's best compression: an uncompressed canvas its file
// cannot hold, or a compressed one no encoder could pack into the file, is
// damaged. The one place that names a file's kind and reads its declared
// size: the decoders take the kind they are given and only decode. Reads
// the header in small pieces; runs on any thread.
#include "media/decode/picturedecoder.h"

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QString>

namespace PictureWeight {

enum class Kind { None, Jpeg, Jp2, J2k, Tiff, Gif, Psd, Png, Bmp, Pict, Tga };

// The kind the first bytes show (at least 16 of them, when the file has
// them), or for PICT and Targa the name; None for anything else.
Kind KindOf(const QByteArray& head, const QString& name);
// True when the name says one of the picture kinds: content that is none of
// them is then a damaged picture rather than a kind that cannot be decoded.
bool NamedAsPicture(const QString& name);
// The decoder's name for the kind: Qt's format ("png", "gif", "tiff",
// "bmp", "jpeg") or ImageMagick's ("JP2", "J2K", "PSD", "PICT", "TGA"), as
// the reader that decodes it names it. `magick`: ImageMagick's name of a
// kind Qt also reads ("PNG", "TIFF"), for a form of it that Qt's reader
// shows wrong (Weight::magick).
QByteArray FormatName(Kind kind);
QByteArray FormatName(Kind kind, bool magick);
// The kind a format name stands for; None for a name of no listed kind.
Kind KindOfFormatName(const QByteArray& name);
// True when the name is ImageMagick's: the file goes to its reader.
bool MagickFormatName(const QByteArray& name);
// Decoded by ImageMagick rather than Qt, whatever the form.
bool ThroughMagick(Kind kind);

struct Weight {
    // What the decoder allocates for the picture, upright or not.
    QSize canvas;
    // Bytes a canvas pixel costs while decoding (the decoder's copies).
    int bytesPerPixel = 4;
    // Samples of more than 8 bits: the decoder may answer at 16 bits a
    // channel (64 bits a pixel); else at no more than 32.
    bool deep = false;
    // None: the decode may go on.
    PictureFailure failure = PictureFailure::None;
    // Decoded by ImageMagick: a kind Qt has no reader for, or a form Qt's
    // reader shows wrong (a 16-bit RGB PNG with a colour key, a 16-bit CMYK
    // TIFF, a grey or CMYK TIFF with alpha).
    bool magick = false;
    // Bytes the decoder holds beside the canvas at once, at the most: a
    // PICT's pixel maps, their unpacked rows and its embedded JPEGs.
    qint64 working = 0;
    // The decoder reads the canvas by rows at 1/fraction of each side (a
    // PNG larger than the picture memory), holding only that.
    int fraction = 1;

    qint64 Bytes() const
    {
        const qint64 w = (canvas.width() + fraction - 1) / fraction, h = (canvas.height() + fraction - 1) / fraction;
        return w * h * bytesPerPixel + working;
    }
};

// Weighs an opened file of `kind` (any kind but JPEG, whose own decoder
// weighs it). Seeks and reads the device as it needs, never more than a few
// kilobytes at once.
Weight Weigh(QIODevice& file, Kind kind);

// True when a file of `kind` says its resolution (a PNG's pHYs chunk in
// pixels a metre, not one that gives only the pixels' aspect ratio, a
// TIFF's resolution tag, a bitmap's pixels per metre; a GIF never does).
// Qt's readers leave a picture that says none at their own default.
bool DeclaresResolution(QIODevice& file, Kind kind);

} // namespace PictureWeight
