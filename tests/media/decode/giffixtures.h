#pragma once
// GIF files written here, in the forms encoders write and the odd ones they
// may: any palette and code size, a frame anywhere on its screen,
// transparency, interlacing, and the table's clear codes early, late or
// never. For the GIF reader's tests and the fuzz seeds.
#include <QByteArray>
#include <QHash>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QtGlobal>
#include <functional>

namespace GifFixtures {

// When the LZW table is cleared once it holds 4096 codes.
enum class Clears { WhenFull, Late, Never };

struct Form {
    QSize screen{24, 16};
    // Where the first frame stands; empty: the whole screen.
    QRect frame;
    // Entries of the colour table (2 to 256); the pixels' indices go up to
    // `indices` (0: as many as the table holds).
    int colours = 256;
    int indices = 0;
    bool localTable = false;
    bool noTable = false;
    int transparent = -1;
    int background = 0;
    bool interlaced = false;
    // The LZW code size the data starts from (0: the least the indices need).
    int codeSize = 0;
    bool clearFirst = true;
    Clears clears = Clears::WhenFull;
    // A comment and a looping extension before the frame, and a second frame
    // after it.
    bool extensions = false;
    bool secondFrame = false;
    // Pixels written past the frame's end, and whether the data has its end code.
    int extraPixels = 0;
    bool endCode = true;
    bool gif87 = false;
    // Index of pixel (x, y) of the frame.
    std::function<int(int, int)> pixel;
};

inline QRgb Colour(int i)
{
    return qRgb((i * 37 + 11) & 0xff, (i * 91 + 40) & 0xff, (i * 53 + 99) & 0xff);
}

inline void Le16(QByteArray& b, int v)
{
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
}

// Bits of the table size field for `colours` entries.
inline int TableBits(int colours)
{
    int bits = 0;
    while ((2 << bits) < colours)
        ++bits;
    return bits;
}

inline QByteArray Table(int colours)
{
    QByteArray t;
    for (int i = 0; i < (2 << TableBits(colours)); ++i) {
        const QRgb c = Colour(i);
        t += char(qRed(c));
        t += char(qGreen(c));
        t += char(qBlue(c));
    }
    return t;
}

// The indices as LZW codes of `minimum` bits and up, in data sub-blocks.
inline QByteArray Lzw(const QByteArray& indices, int minimum, const Form& form)
{
    QByteArray out;
    quint32 accum = 0;
    int bits = 0;
    int size = minimum + 1;
    const auto put = [&](int code) {
        accum |= quint32(code) << bits;
        bits += size;
        while (bits >= 8) {
            out += char(accum & 0xff);
            accum >>= 8;
            bits -= 8;
        }
    };
    const int clear = 1 << minimum;
    int next = clear + 2;
    QHash<quint32, int> table;
    int sinceFull = 0;
    if (form.clearFirst)
        put(clear);
    int prefix = uchar(indices.at(0));
    for (qsizetype i = 1; i < indices.size(); ++i) {
        const uchar c = uchar(indices.at(i));
        const quint32 key = quint32(prefix) << 8 | c;
        const auto found = table.constFind(key);
        if (found != table.cend()) {
            prefix = *found;
            continue;
        }
        put(prefix);
        if (next < 4096) {
            table.insert(key, next++);
            if (next > (1 << size) && size < 12)
                ++size;
        } else if (form.clears == Clears::WhenFull || (form.clears == Clears::Late && ++sinceFull == 500)) {
            put(clear);
            table.clear();
            size = minimum + 1;
            next = clear + 2;
            sinceFull = 0;
        }
        prefix = c;
    }
    put(prefix);
    if (form.endCode)
        put(clear + 1);
    if (bits > 0)
        out += char(accum & 0xff);
    QByteArray blocks;
    for (qsizetype at = 0; at < out.size(); at += 255) {
        const QByteArray block = out.mid(at, 255);
        blocks += char(block.size());
        blocks += block;
    }
    return blocks + char(0);
}

inline QByteArray Gif(const Form& form)
{
    const QRect frame = form.frame.isEmpty() ? QRect(QPoint(0, 0), form.screen) : form.frame;
    const int indices = form.indices > 0 ? form.indices : form.colours;
    QByteArray b(form.gif87 ? "GIF87a" : "GIF89a");
    Le16(b, form.screen.width());
    Le16(b, form.screen.height());
    const bool global = !form.localTable && !form.noTable;
    b += char(global ? 0x80 | TableBits(form.colours) : 0);
    b += char(form.background);
    b += char(0);
    if (global)
        b += Table(form.colours);
    if (form.extensions) {
        b += QByteArray("\x21\xFE\x05notes\x00", 9);
        b += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }
    if (form.transparent >= 0)
        b += QByteArray("\x21\xF9\x04\x01\x00\x00", 6) + char(form.transparent) + char(0);
    b += char(0x2C);
    Le16(b, frame.x());
    Le16(b, frame.y());
    Le16(b, frame.width());
    Le16(b, frame.height());
    b += char((form.localTable ? 0x80 | TableBits(form.colours) : 0) | (form.interlaced ? 0x40 : 0));
    if (form.localTable)
        b += Table(form.colours);
    // Rows in the order they are stored.
    QList<int> rows;
    if (form.interlaced) {
        for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
            for (int y = start; y < frame.height(); y += step)
                rows << y;
    } else {
        for (int y = 0; y < frame.height(); ++y)
            rows << y;
    }
    const auto pixel = form.pixel ? form.pixel : [](int x, int y) { return x * 7 + y * 13 + (x * y) % 5; };
    QByteArray data;
    for (const int y : rows)
        for (int x = 0; x < frame.width(); ++x)
            data += char(pixel(x, y) % indices);
    for (int i = 0; i < form.extraPixels; ++i)
        data += char((i * 3) % indices);
    int minimum = qMax(2, TableBits(indices) + 1);
    if (form.codeSize > 0)
        minimum = form.codeSize;
    b += char(minimum);
    b += Lzw(data, minimum, form);
    if (form.secondFrame) {
        b += QByteArray("\x2C\x00\x00\x00\x00", 5);
        Le16(b, form.screen.width());
        Le16(b, form.screen.height());
        b += char(0);
        Form second = form;
        second.clearFirst = true;
        second.endCode = true;
        b += char(minimum);
        b += Lzw(QByteArray(form.screen.width() * form.screen.height(), char(1)), minimum, second);
    }
    b += char(0x3B);
    return b;
}

} // namespace GifFixtures
