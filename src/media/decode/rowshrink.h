#pragma once
// What the readers that go row by row share: the whole fraction a picture is
// read at, and the picture built from its rows at that fraction, each pixel
// the mean of the block it stands for. Runs on any thread.
#include "media/decode/picturedecoder.h"
#include "media/decode/rowreader.h"

#include <QImage>
#include <QSize>
#include <vector>

namespace RowReader {

// The whole fraction (1/k) a picture of `size` is read at: the smallest one
// that still gives what is wanted, and no larger than the picture memory
// allows.
int Fraction(QSize size, const Want& want);

// Takes whole rows of B, G, R, A bytes, the rows of one block of k rows
// together and the blocks in order, and writes them into the picture, each
// output pixel the mean of its k x k block. Flush after the last row.
class Shrinker {
public:
    Shrinker(QImage& image, int width, int k);
    void Feed(int y, const uchar* bgra);
    void Flush();

private:
    QImage& m_image;
    int m_width;
    int m_k;
    std::vector<quint32> m_sums;
    int m_row = -1;
    int m_rows = 0;
};

// The picture read at 1/k of `size` (ARGB32 when `alpha`, else RGB32); null
// when there is no memory for it.
QImage MakeImage(QSize size, int k, bool alpha);

// The answer for a picture read into `image`, from a file of `full` size.
DecodedPicture Done(const QImage& image, QSize full, int resolution);

} // namespace RowReader
