#pragma once
// A picture header's bytes as the weighing reads them: a few at a time, at
// the positions its fields give, every read checked against what the file
// had. Shared by the weighing of each kind (PictureWeight, MagickWeight).
#include "media/decode/pictureweight.h"

#include <QtEndian>

namespace PictureWeight {

// The largest side a header may declare.
constexpr qint64 kMaxSide = 1 << 20;

// Reads `n` bytes at `at`; shorter (or empty) where the file ends.
inline QByteArray ReadAt(QIODevice& file, qint64 at, qint64 n)
{
    if (at < 0 || !file.seek(at))
        return {};
    return file.read(n);
}

struct HeaderBytes {
    QByteArray b;
    bool little = false;
    bool Has(qsizetype at, qsizetype n) const { return at >= 0 && at + n <= b.size(); }
    quint16 U16(qsizetype at) const
    {
        if (!Has(at, 2))
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    }
    quint32 U32(qsizetype at) const
    {
        if (!Has(at, 4))
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }
    quint64 U64(qsizetype at) const
    {
        if (!Has(at, 8))
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
        return little ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p);
    }
};

// No picture, for the reason given.
inline Weight Refused(PictureFailure why)
{
    Weight w;
    w.failure = why;
    return w;
}

} // namespace PictureWeight
