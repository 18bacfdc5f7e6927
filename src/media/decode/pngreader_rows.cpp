/*
 * Undoes PNG's row filters and turns unfiltered rows into Qt's colours. Unfilter chooses by the
 * filter byte and, for Sub, Average and Paeth, calls a loop built for the pixel's byte step so the
 * look-back offset is a constant. Paeth at 3 and 4 bytes runs on SSE2 when the compiler offers it.
 * Indices unpacks packed samples to one byte each, and Pixels maps a row of any colour type and
 * depth to QRgb, straight or premultiplied, with a matching transparent key given alpha zero. Each
 * row is changed in place and needs the row above already unfiltered.
 */
#include "media/decode/pngreader.h"

#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace PngReader {
namespace {

// The Paeth predictor's choice, for a photo's every byte: the hot path of
// a PNG's decode. Kept to one pass with the neighbours in registers.
template <int Step>
void PaethRow(uchar* row, const uchar* prior, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // a is the byte a pixel left, b the byte above, c the byte above-left. The Step bytes
        // before row and before prior are read for the first pixel, so they must exist and hold
        // zero.
        const int a = row[ptrdiff_t(i) - Step], b = prior[i], c = prior[ptrdiff_t(i) - Step];
        // These are the distances of a + b - c from a, b and c. With a 10, b 20, c 15: pa 5, pb 5,
        // pc 0, so c is chosen.
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        // Ties go to a, then b.
        const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        row[i] = uchar(row[i] + predicted);
    }
}

#ifdef __SSE2__
// The same for a pixel of 3 or 4 bytes at once: a pixel's predictions
// depend on the pixel before, its bytes on nothing but their own column.
// Four bytes are loaded and stored whatever the step: a fourth byte past a
// 3-byte pixel is given no prediction, so it is stored as it was.
template <int Step>
void PaethPixels(uchar* row, const uchar* prior, size_t n)
{
    const __m128i zero = _mm_setzero_si128();
    const auto load = [](const uchar* p) {
        int v;
        memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    };
    const auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const auto pick = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    // Lanes are 16-bit: element 0 covers lanes 0 and 1, and element 1's 0xffff covers lane 2, so a
    // 3-byte pixel keeps three predictions.
    const __m128i used = Step == 4 ? _mm_set1_epi32(-1) : _mm_set_epi32(0, 0, 0xffff, -1);
    // Zero neighbours for the first pixel stand for the left edge, so no bytes before the row are
    // read here.
    __m128i a = zero, c = zero;
    for (size_t i = 0; i + Step <= n; i += Step) {
        const __m128i b = _mm_unpacklo_epi8(load(prior + i), zero);
        const __m128i raw = load(row + i);
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        __m128i predicted = pick(_mm_cmpeq_epi16(least, pb), b, c);
        // The order of picks gives the same ties as PaethRow: pa overrides pb, pb overrides c.
        predicted = _mm_and_si128(used, pick(_mm_cmpeq_epi16(least, pa), a, predicted));
        // Predictions are within 0..255, so packing does not clamp; the 8-bit add wraps mod 256.
        const __m128i out = _mm_add_epi8(raw, _mm_packus_epi16(predicted, predicted));
        const int v = _mm_cvtsi128_si32(out);
        memcpy(row + i, &v, 4);
        // The pixel just decoded, widened, is the next one's a; this pixel's b becomes its c.
        a = _mm_unpacklo_epi8(out, zero);
        c = b;
    }
}
#endif

// step is the bytes a pixel takes, at least one: 6 and 8 are 16-bit RGB and RGBA, and any step not
// listed is handled as 8.
void Paeth(uchar* row, const uchar* prior, size_t n, int step)
{
    switch (step) {
    case 1: PaethRow<1>(row, prior, n); return;
    case 2: PaethRow<2>(row, prior, n); return;
#ifdef __SSE2__
    case 3: PaethPixels<3>(row, prior, n); return;
    case 4: PaethPixels<4>(row, prior, n); return;
#else
    case 3: PaethRow<3>(row, prior, n); return;
    case 4: PaethRow<4>(row, prior, n); return;
#endif
    case 6: PaethRow<6>(row, prior, n); return;
    default: PaethRow<8>(row, prior, n); return;
    }
}

// libpng's rounding of a 16-bit sample to 8 bits (png_set_scale_16).
inline uchar Scaled(const uchar* s)
{
    // Rounds the 16-bit value to the nearest of 255 levels: 0x00FF gives 1, 0xFF00 gives 254 and
    // 0xFFFF gives 255.
    int v = s[0];
    v += ((int(s[1]) - v + 128) * 65535) >> 24;
    return uchar(v);
}

inline quint16 Sample16(const uchar* s)
{
    // PNG stores samples high byte first.
    return quint16(s[0] << 8 | s[1]);
}

} // namespace

namespace {

// Sub (1) and Average (3), each byte added to the one a pixel before.
template <int Step>
void BackRow(int filter, uchar* row, const uchar* prior, size_t n)
{
    // The Average sum is taken in int, so left 200 and above 100 give 150 with no 8-bit wrap
    // before halving.
    if (filter == 1) {
        for (size_t i = 0; i < n; ++i)
            row[i] = uchar(row[i] + row[ptrdiff_t(i) - Step]);
    } else {
        // The left byte is already unfiltered, so each result feeds the next pixel's.
        for (size_t i = 0; i < n; ++i)
            row[i] = uchar(row[i] + ((row[ptrdiff_t(i) - Step] + prior[i]) >> 1));
    }
}

void Back(int filter, uchar* row, const uchar* prior, size_t n, int step)
{
    switch (step) {
    case 1: BackRow<1>(filter, row, prior, n); return;
    case 2: BackRow<2>(filter, row, prior, n); return;
    case 3: BackRow<3>(filter, row, prior, n); return;
    case 4: BackRow<4>(filter, row, prior, n); return;
    case 6: BackRow<6>(filter, row, prior, n); return;
    default: BackRow<8>(filter, row, prior, n); return;
    }
}

} // namespace

// Filter bytes 0 to 4 are the only ones known; any other returns false. n counts the row's bytes.
bool Unfilter(int filter, uchar* row, const uchar* prior, size_t n, int step)
{
    switch (filter) {
    case 0: return true;
    case 1:
    case 3: Back(filter, row, prior, n, step); return true;
    case 2:
        // Up needs no left neighbour and no step.
        for (size_t i = 0; i < n; ++i)
            row[i] = uchar(row[i] + prior[i]);
        return true;
    case 4: Paeth(row, prior, n, step); return true;
    default: return false;
    }
}

// Samples are packed most significant first: at 2 bits, byte 0b11010010 gives 3, 1, 0, 2. Only 1,
// 2, 4 and 8 bits divide a byte evenly.
void Indices(const uchar* raw, quint32 n, int bits, uchar* out)
{
    if (bits == 8) {
        memcpy(out, raw, n);
        return;
    }
    const quint32 perByte = quint32(8 / bits);
    const uint mask = (1u << bits) - 1;
    for (quint32 i = 0; i < n; ++i)
        out[i] = uchar((raw[i / perByte] >> (8 - bits - int(i % perByte) * bits)) & mask);
}

// premultiplied selects qPremultiply for each written pixel, except on the fast paths, which run
// only when it is false.
bool Pixels(const Header& h, const uchar* raw, quint32 n, QRgb* out, bool premultiplied)
{
    const auto put = [&](quint32 i, QRgb p) { out[i] = premultiplied ? qPremultiply(p) : p; };
    const bool keyed = h.transparent;
    // Palette and grey of 8 bits or fewer are looked up in h.table by sample; an index at or past
    // h.colours fails the row.
    if (h.colour == 3 || (h.colour == 0 && h.bits <= 8)) {
        if (h.bits == 8) {
            for (quint32 i = 0; i < n; ++i) {
                if (raw[i] >= h.colours)
                    return false;
                put(i, h.table[raw[i]]);
            }
            return true;
        }
        const quint32 perByte = quint32(8 / h.bits);
        const uint mask = (1u << h.bits) - 1;
        for (quint32 i = 0; i < n; ++i) {
            const uint index = (raw[i / perByte] >> (8 - h.bits - int(i % perByte) * h.bits)) & mask;
            if (int(index) >= h.colours)
                return false;
            put(i, h.table[index]);
        }
        return true;
    }
    // Each sample takes 2 bytes at 16 bits, else 1; at scales to a byte while whole keeps the full
    // value for key matching.
    const bool deep = h.bits == 16;
    const int size = deep ? 2 : 1;
    const auto at = [&](const uchar* s) { return deep ? Scaled(s) : s[0]; };
    const auto whole = [&](const uchar* s) { return deep ? Sample16(s) : quint16(s[0]); };
    switch (h.colour) {
    case 0:  // 16-bit grey
        for (quint32 i = 0; i < n; ++i, raw += 2) {
            const uchar g = Scaled(raw);
            // The key is compared before scaling, so two samples that round to the same byte stay
            // apart.
            put(i, qRgba(g, g, g, keyed && Sample16(raw) == h.key[0] ? 0 : 255));
        }
        return true;
    case 2:
        // Without depth, premultiplication or key, the 0xAARRGGBB word is built directly, opaque.
        if (!deep && !premultiplied && !keyed) {
            for (quint32 i = 0; i < n; ++i, raw += 3)
                out[i] = 0xff000000u | quint32(raw[0]) << 16 | quint32(raw[1]) << 8 | raw[2];
            return true;
        }
        for (quint32 i = 0; i < n; ++i, raw += 3 * size) {
            // Every channel must match its key at full depth for the pixel to go clear.
            const bool clear = keyed && whole(raw) == h.key[0] && whole(raw + size) == h.key[1]
                && whole(raw + 2 * size) == h.key[2];
            put(i, qRgba(at(raw), at(raw + size), at(raw + 2 * size), clear ? 0 : 255));
        }
        return true;
    case 4:
        for (quint32 i = 0; i < n; ++i, raw += 2 * size) {
            const uchar g = at(raw);
            put(i, qRgba(g, g, g, at(raw + size)));
        }
        return true;
    case 6:
        // At 8 bits without premultiplication the four bytes map straight.
        if (!deep && !premultiplied) {
            for (quint32 i = 0; i < n; ++i, raw += 4)
                out[i] = qRgba(raw[0], raw[1], raw[2], raw[3]);
            return true;
        }
        for (quint32 i = 0; i < n; ++i, raw += 4 * size)
            put(i, qRgba(at(raw), at(raw + size), at(raw + 2 * size), at(raw + 3 * size)));
        return true;
    default: return false;
    }
}

} // namespace PngReader
