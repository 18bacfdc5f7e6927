#pragma once
// The conversions target's inputs, shared with the seeds' maker: a byte
// saying what is asked, then either a picture's own pixels (its form, size,
// colours and bytes) or, after a byte choosing the file's name, a file.
#include <QByteArray>
#include <QString>

namespace ConversionsInput {

// Bits of the first byte: the size asked for (see kFits), and whether the
// rest is a picture's pixels rather than a file.
enum : quint8 { kFitMask = 3, kPixels = 0x80 };

// Names a file is listed under: the kinds without a signature (Targa and
// PICT) are told by them.
inline QString NameOf(quint8 byte)
{
    static const char* const kNames[] = {"input", "input.tga", "input.pict"};
    return QString::fromLatin1(kNames[byte % 3]);
}

// A file's input: fitted as `fit` says, listed as `name` (NameOf).
inline QByteArray File(quint8 fit, quint8 name, const QByteArray& bytes)
{
    return QByteArray(1, char(fit & kFitMask)) + char(name) + bytes;
}

} // namespace ConversionsInput
