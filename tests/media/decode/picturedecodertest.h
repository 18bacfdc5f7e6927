#pragma once
// The ground the picture decoder's tests share: a folder to put files in,
// and Photoshop and Targa pictures of three flat parts made here at any size.
#include "testutils/testmain.h"

#include <QByteArray>
#include <QRgb>

namespace PictureDecoderFixtures {

// A picture of three flat parts, cheap to code at any size: green across the
// top quarter, red below it on the left, blue on the right.
QRgb ThreePartsAt(qint64 x, qint64 y, qint64 w, qint64 h);

// An 8-bit RGB Photoshop file of ThreePartsAt, raw or PackBits, saying 300 dpi.
QByteArray Psd(int w, int h, bool packBits);

// A 24-bit Targa of ThreePartsAt, rows from the bottom up, raw or
// run-length coded.
QByteArray Tga(int w, int h, bool rle);

} // namespace PictureDecoderFixtures

class PictureDecoderTest : public QObject {
protected:
    QTemporaryDir m_dir;

    QString Put(const QString& name, const QByteArray& bytes);
};
