#include "media/decode/jpegdecoder.h"

#include "media/decode/decodesizes.h"
#include "media/decode/picturebuffers.h"

#include <QFile>
#include <QIODevice>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// clang-format off: jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace PictureDecoder {
namespace {

// Progressive scans a decode reads at most, as libjpeg-turbo's own limit: a
// crafted file of thousands of tiny scans would otherwise run for minutes.
constexpr int kMaxScans = 500;
// The blocks all scans of a JPEG may visit together. A scan of nothing but
// end-of-band runs costs a few hundred bytes however many blocks it covers,
// so a file of many such scans asks for hours of work in a megabyte. Real
// scan scripts visit each declared block a handful of times (libjpeg's
// progressive one at most six, other encoders' scripts about ten): that is
// allowed for every block, with room to spare, besides a fixed allowance and
// more for every byte of coded data. What a hostile file can ask for stays
// within a few times what an honest picture of its declared size costs.
constexpr qint64 kWorkFloor = qint64(8) << 20;
constexpr qint64 kWorkPerByte = 4;
constexpr qint64 kVisitsPerBlock = 12;
// Stray bytes libjpeg passes over between two header segments, at most: a
// damaged file has a few, and a file that is a start-of-image marker and
// then gigabytes of nothing (preallocated, or partly downloaded) is refused
// without reading them.
constexpr qint64 kMaxStrayBytes = qint64(4) << 20;
// The header search reads the file in pieces of this size.
constexpr qint64 kSearchPiece = qint64(64) << 10;
// The file is read in pieces of this size as the decoder asks for them.
constexpr qint64 kReadChunk = qint64(256) << 10;
// The coded bytes one block of one scan can take, with room to spare:
// Huffman coding spends at most about 210 bytes on a block, twice that with
// every byte an 0xFF followed by its stuffed zero. Once the header is read,
// libjpeg is given at most this for each block of the row of blocks it
// decodes next, beside the stray bytes of a search for the next marker.
constexpr qint64 kMaxCodedBytesPerBlock = 1024;

struct Reader {
    const uchar* data;
    qsizetype size;
    bool little = false;

    bool Has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at + n <= size; }
    quint16 U16(qsizetype at) const
    {
        return little ? quint16(data[at] | data[at + 1] << 8) : quint16(data[at] << 8 | data[at + 1]);
    }
    quint32 U32(qsizetype at) const
    {
        return little ? quint32(U16(at)) | quint32(U16(at + 2)) << 16
                      : quint32(U16(at)) << 16 | quint32(U16(at + 2));
    }
};

int OrientationInTiff(const uchar* tiff, qsizetype size)
{
    Reader r{tiff, size};
    if (!r.Has(0, 8))
        return 1;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        r.little = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const qint64 ifd = r.U32(4);
    if (!r.Has(ifd, 2))
        return 1;
    const int count = r.U16(ifd);
    for (int i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + 12 * qint64(i);
        if (!r.Has(entry, 12))
            break;
        if (r.U16(entry) == 0x0112 && r.U16(entry + 2) == 3) {
            const int value = r.U16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

int ExifSegmentOrientation(const uchar* seg, qsizetype len)
{
    if (len > 6 && memcmp(seg, "Exif\0\0", 6) == 0)
        return OrientationInTiff(seg + 6, len - 6);
    return 1;
}

struct JpegError {
    jpeg_error_mgr mgr; // first: libjpeg hands back a pointer to it
    jmp_buf jump;
    PictureFailure why = PictureFailure::Damaged;
};

[[noreturn]] void Stop(j_common_ptr cinfo, PictureFailure why)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    err->why = why;
    longjmp(err->jump, 1);
}

[[noreturn]] void Abort(j_common_ptr cinfo)
{
    const int code = cinfo->err->msg_code;
    Stop(cinfo, code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? PictureFailure::TooLarge
                                                                           : PictureFailure::Damaged);
}

// Warnings about the header (stray bytes between segments, odd tables) leave
// a whole picture and are passed over. Data that ends before the picture does
// stops the decode at once: what is missing would show as grey, and a small
// file whose header claims a huge picture would otherwise be decoded in full.
// The last row of blocks is forgiven, as some encoders end it a few bits short.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0 || !cinfo->is_decompressor)
        return;
    const int code = cinfo->err->msg_code;
    if (code != JWRN_JPEG_EOF && code != JWRN_HIT_MARKER)
        return;
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_iMCU_row + 1 < d->total_iMCU_rows)
        Stop(cinfo, PictureFailure::Damaged);
}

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
    static boolean Fill(j_decompress_ptr cinfo)
    {
        // libjpeg may ask piece after piece while it searches for a marker.
        if (Cancelled())
            Stop(reinterpret_cast<j_common_ptr>(cinfo), PictureFailure::Cancelled);
        auto* src = reinterpret_cast<FileSource*>(cinfo->src);
        const bool searchedTooFar = src->allowed >= 0 && src->taken > src->allowed;
        const qint64 n = src->ended || searchedTooFar ? 0 : src->file->read(src->buffer.data(), src->buffer.size());
        if (n <= 0) {
            // The file ended (or shrank) here: an end marker in its place,
            // after the warning that stops a picture left unfinished.
            src->ended = true;
            WARNMS(cinfo, JWRN_JPEG_EOF);
            src->mgr.next_input_byte = src->fakeEnd;
            src->mgr.bytes_in_buffer = 2;
            return TRUE;
        }
        src->taken += n;
        src->mgr.next_input_byte = reinterpret_cast<const JOCTET*>(src->buffer.constData());
        src->mgr.bytes_in_buffer = size_t(n);
        return TRUE;
    }
    static void Skip(j_decompress_ptr cinfo, long count)
    {
        auto* src = reinterpret_cast<FileSource*>(cinfo->src);
        if (count <= 0)
            return;
        if (size_t(count) <= src->mgr.bytes_in_buffer) {
            src->mgr.next_input_byte += count;
            src->mgr.bytes_in_buffer -= size_t(count);
            src->taken -= count;
            return;
        }
        const qint64 beyond = qint64(count) - qint64(src->mgr.bytes_in_buffer);
        src->taken -= qint64(src->mgr.bytes_in_buffer);
        src->mgr.bytes_in_buffer = 0;
        // Past the end, the next read finds nothing and ends the picture.
        if (!src->file->seek(qMin(src->size, src->file->pos() + beyond)))
            src->file->seek(src->size);
    }
    // The next byte; the source never suspends, and gives an end marker
    // where the file ends.
    static JOCTET Next(j_decompress_ptr cinfo)
    {
        if (cinfo->src->bytes_in_buffer == 0)
            Fill(cinfo);
        --cinfo->src->bytes_in_buffer;
        return *cinfo->src->next_input_byte++;
    }
    // The next `n` bytes, appended to `out`.
    static void Take(j_decompress_ptr cinfo, qint64 n, QByteArray& out)
    {
        out.reserve(out.size() + n);
        while (n > 0) {
            if (cinfo->src->bytes_in_buffer == 0)
                Fill(cinfo);
            const qint64 k = qMin<qint64>(n, qint64(cinfo->src->bytes_in_buffer));
            out.append(reinterpret_cast<const char*>(cinfo->src->next_input_byte), k);
            cinfo->src->next_input_byte += k;
            cinfo->src->bytes_in_buffer -= size_t(k);
            n -= k;
        }
    }

    void Attach(j_decompress_ptr cinfo, QFile& from)
    {
        file = &from;
        size = from.size();
        buffer.resize(qsizetype(qBound<qint64>(4096, size, kReadChunk)));
        mgr.init_source = &Init;
        mgr.fill_input_buffer = &Fill;
        mgr.skip_input_data = &Skip;
        mgr.resync_to_restart = jpeg_resync_to_restart;
        mgr.term_source = &Term;
        mgr.next_input_byte = nullptr;
        mgr.bytes_in_buffer = 0;
        cinfo->src = &mgr;
    }
};

// Called between rows of blocks, while scans are read and while rows are
// given out.
void OnProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    if (Cancelled())
        Stop(cinfo, PictureFailure::Cancelled);
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* p = reinterpret_cast<JpegProgress*>(cinfo->progress);
    reinterpret_cast<FileSource*>(d->src)->taken = 0;
    if (d->input_scan_number > kMaxScans)
        Stop(cinfo, PictureFailure::Damaged);
    if (d->input_scan_number != p->scan) {
        // A scan is charged whole as it begins.
        p->scan = d->input_scan_number;
        p->work += qint64(d->MCUs_per_row) * d->MCU_rows_in_scan * d->blocks_in_MCU;
        if (p->work > p->workLimit)
            Stop(cinfo, PictureFailure::Damaged);
    }
    // Arithmetic-coded data may run into the next marker before its scan's
    // last rows without a warning: encoders leave out the zero bytes that
    // end a scan, and the decoder feeds itself zeros from there. A flat
    // picture's scans end so, after a few bytes.
}

// The segments libjpeg would otherwise pass over or keep whole, one
// marker kind at a time: of them the program reads only the first EXIF
// segment, for the orientation. The others are passed over by their lengths,
// so a file of many costs only its bytes, each counted as work and each
// hearing the cancel.
struct Segments {
    QByteArray exif;
    bool exifSeen = false;

    static boolean Pass(j_decompress_ptr cinfo)
    {
        if (Cancelled())
            Stop(reinterpret_cast<j_common_ptr>(cinfo), PictureFailure::Cancelled);
        auto* p = reinterpret_cast<JpegProgress*>(cinfo->progress);
        if (++p->work > p->workLimit)
            Stop(reinterpret_cast<j_common_ptr>(cinfo), PictureFailure::Damaged);
        auto* self = static_cast<Segments*>(cinfo->client_data);
        const int high = FileSource::Next(cinfo);
        // libjpeg reads a length below 2 as an empty segment.
        qint64 rest = qMax(2, high << 8 | FileSource::Next(cinfo)) - 2;
        constexpr char kExif[] = "Exif\0";
        constexpr qint64 kExifMark = sizeof kExif; // with the second zero
        if (cinfo->unread_marker == JPEG_APP0 + 1 && !self->exifSeen && rest >= kExifMark) {
            char head[kExifMark];
            for (char& c : head)
                c = char(FileSource::Next(cinfo));
            rest -= kExifMark;
            if (memcmp(head, kExif, kExifMark) == 0) {
                self->exifSeen = true;
                self->exif = QByteArray(head, kExifMark);
                FileSource::Take(cinfo, rest, self->exif);
                rest = 0;
            }
        }
        if (rest > 0)
            cinfo->src->skip_input_data(cinfo, long(rest));
        return TRUE;
    }

    void Attach(j_decompress_ptr cinfo)
    {
        cinfo->client_data = this;
        // Not the JFIF and Adobe segments, which libjpeg reads itself for
        // the resolution and the colours, taking a few bytes of each.
        jpeg_set_marker_processor(cinfo, JPEG_COM, &Pass);
        for (int app = 1; app < 16; ++app)
            if (app != 14)
                jpeg_set_marker_processor(cinfo, JPEG_APP0 + app, &Pass);
    }
};

// What the header declares: the blocks of all components, the blocks of one
// row of MCUs, and the bytes of coefficients a multi-scan decode keeps (128
// a block, with the blocks that pad the last MCUs).
struct Declared {
    qint64 blocks = 0;
    qint64 rowBlocks = 0;
    qint64 coefficients = 0;
};

Declared DeclaredBy(j_decompress_ptr cinfo)
{
    Declared d;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        d.blocks += qint64(comp.width_in_blocks) * comp.height_in_blocks;
        const qint64 w = (qint64(comp.width_in_blocks) + comp.h_samp_factor - 1) / comp.h_samp_factor
            * comp.h_samp_factor;
        const qint64 h = (qint64(comp.height_in_blocks) + comp.v_samp_factor - 1) / comp.v_samp_factor
            * comp.v_samp_factor;
        d.rowBlocks += w * comp.v_samp_factor;
        d.coefficients += w * h * DCTSIZE2 * qint64(sizeof(JCOEF));
    }
    return d;
}

// What the header asks of the decode, against the memory rule and against
// what the coded data that follows it can carry. Huffman-coded data spends at
// least one bit on every block of every component (its DC code), so a file
// shorter than that cannot hold the picture its header claims. Nothing more
// is asked of the file's length: a flat picture, or one arithmetic-coded,
// honestly spends next to nothing on most blocks; the work bound holds what
// such a file can cost to what its declared size costs.
PictureFailure CheckHeader(j_decompress_ptr cinfo, const Declared& declared, qint64 left)
{
    if (cinfo->num_components < 1)
        return PictureFailure::Damaged;
    if (!cinfo->arith_code && left < declared.blocks / 8)
        return PictureFailure::Damaged;
    if (jpeg_has_multiple_scans(cinfo) && declared.coefficients > kMaxBytes)
        return PictureFailure::TooLarge;
    return PictureFailure::None;
}

int JfifResolution(const jpeg_decompress_struct& cinfo)
{
    if (!cinfo.saw_JFIF_marker || cinfo.X_density == 0)
        return 72;
    if (cinfo.density_unit == 1)
        return cinfo.X_density;
    if (cinfo.density_unit == 2)
        return qRound(cinfo.X_density * 2.54);
    return 72;
}

// The file read in pieces, for the search through a JPEG's header. Stops
// reading once the decode is no longer wanted.
class PieceReader {
public:
    explicit PieceReader(QIODevice& in) : m_in(in) {}

    enum Search { Found, End, TooFar };

    bool cancelled = false;

    bool Read(uchar* out, qint64 n)
    {
        while (n > 0) {
            if (m_at == m_end && !Refill())
                return false;
            const qint64 k = qMin(n, m_end - m_at);
            memcpy(out, m_piece + m_at, size_t(k));
            m_at += k;
            out += k;
            n -= k;
        }
        return true;
    }
    bool Skip(qint64 n)
    {
        const qint64 k = qMin(n, m_end - m_at);
        m_at += k;
        n -= k;
        return n == 0 || m_in.skip(n) == n;
    }
    // Passes over the bytes before the next 0xFF and over that byte,
    // counting them in `passed`; TooFar once that is over `limit`.
    Search ToMarker(qint64 limit, qint64& passed)
    {
        for (;;) {
            if (m_at == m_end && !Refill())
                return End;
            const auto* from = m_piece + m_at;
            const auto* ff = static_cast<const uchar*>(memchr(from, 0xFF, size_t(m_end - m_at)));
            const qint64 n = ff ? ff - from + 1 : m_end - m_at;
            m_at += n;
            passed += ff ? n - 1 : n;
            if (passed > limit)
                return TooFar;
            if (ff)
                return Found;
        }
    }

private:
    bool Refill()
    {
        if (Cancelled()) {
            cancelled = true;
            return false;
        }
        m_buffer.resize(kSearchPiece);
        m_piece = reinterpret_cast<const uchar*>(m_buffer.constData());
        const qint64 n = m_in.read(m_buffer.data(), kSearchPiece);
        if (n <= 0)
            return false;
        m_at = 0;
        m_end = n;
        return true;
    }

    QIODevice& m_in;
    QByteArray m_buffer;
    const uchar* m_piece = nullptr;
    qint64 m_at = 0;
    qint64 m_end = 0;
};

// libjpeg gives CMYK as four bytes a pixel. Adobe's files, nearly all the
// CMYK JPEGs there are, store the inks inverted (255 for no ink), as do
// those of programs that follow them; without Adobe's marker the inks are
// read as they are.
void CmykToRgb(uchar* row, JDIMENSION width, bool inverted)
{
    auto* out = reinterpret_cast<QRgb*>(row);
    for (JDIMENSION x = 0; x < width; ++x) {
        const uchar* px = row + 4 * qsizetype(x);
        int c = px[0], m = px[1], y = px[2], k = px[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
    }
}

int ChooseEighths(QSize stored, bool turned, const Target& target, QSize fullSize)
{
    QSize wanted;
    if (!target.fitInto.isEmpty()) {
        wanted = DecodeSizes::ZoomedSize(fullSize, DecodeSizes::FitPercent(target.fitInto, fullSize));
        if (turned)
            wanted.transpose();
    } else if (target.longSide > 0) {
        const qint64 longer = qMax(stored.width(), stored.height());
        if (longer > target.longSide)
            wanted = QSize(int((qint64(stored.width()) * target.longSide + longer - 1) / longer),
                           int((qint64(stored.height()) * target.longSide + longer - 1) / longer));
    }
    int eighths = DecodeSizes::DecodeEighths(stored, wanted);
    const auto bytesAt = [&](int m) {
        return (qint64(stored.width()) * m + 7) / 8 * ((qint64(stored.height()) * m + 7) / 8) * 4;
    };
    while (eighths > 1 && bytesAt(eighths) > kMaxBytes)
        --eighths;
    return eighths;
}

} // namespace

namespace Jpeg {

Header ReadHeader(QIODevice& in)
{
    PieceReader r(in);
    Header out;
    const auto ended = [&](HeaderEnd why) {
        out.end = r.cancelled ? HeaderEnd::Cancelled : why;
        return out;
    };
    uchar b[2];
    if (!r.Read(b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return ended(HeaderEnd::Ended);
    // Stray bytes since the last segment, markers without a length and the
    // 0xFF bytes that may pad a marker among them.
    qint64 stray = 0;
    for (;;) {
        switch (r.ToMarker(kMaxStrayBytes, stray)) {
        case PieceReader::Found: break;
        case PieceReader::TooFar: return ended(HeaderEnd::Refused);
        case PieceReader::End: return ended(HeaderEnd::Ended);
        }
        uchar m = 0xFF;
        while (m == 0xFF) {
            if (!r.Read(&m, 1))
                return ended(HeaderEnd::Ended);
            if (++stray > kMaxStrayBytes)
                return ended(HeaderEnd::Refused);
        }
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8))
            continue; // a stuffed byte, or markers without a length
        if (m == 0xD9 || !r.Read(b, 2))
            return ended(HeaderEnd::Ended);
        stray = 0;
        // libjpeg reads a length below 2 as an empty segment.
        const qint64 length = qMax(2, (b[0] << 8) | b[1]);
        qint64 rest = length - 2;
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof && rest >= 6) {
            uchar f[6 + 3 * 4];
            if (!r.Read(f, 6))
                return ended(HeaderEnd::Ended);
            rest -= 6;
            Frame frame;
            frame.height = (f[1] << 8) | f[2];
            frame.width = (f[3] << 8) | f[4];
            frame.components = f[5];
            if (frame.components >= 1 && frame.components <= 4 && rest >= 3 * frame.components) {
                if (!r.Read(f + 6, 3 * frame.components))
                    return ended(HeaderEnd::Ended);
                rest -= 3 * frame.components;
                for (int c = 0; c < frame.components; ++c) {
                    frame.h[c] = qBound(1, f[7 + 3 * c] >> 4, 4);
                    frame.v[c] = qBound(1, f[7 + 3 * c] & 0x0F, 4);
                }
                frame.progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
                frame.multiScan = frame.progressive;
                out.frame = frame;
            }
        } else if (m == 0xDA) {
            // A first scan that leaves out components means more scans
            // follow, which the decoder buffers whole like a progressive one.
            uchar ns = 0;
            if (out.frame && rest >= 1 && r.Read(&ns, 1) && ns < out.frame->components)
                out.frame->multiScan = true;
            return ended(HeaderEnd::Scan);
        }
        if (!r.Skip(rest))
            return ended(HeaderEnd::Ended);
    }
}

DecodedPicture Decode(QFile& file, const Target& target)
{
    // The search for the first scan, which libjpeg makes a byte at a time
    // and without hearing a cancel, is made here first, in pieces.
    const qint64 start = file.pos();
    const HeaderEnd searched = ReadHeader(file).end;
    if (searched == HeaderEnd::Cancelled)
        return DecodedPicture::Failed(PictureFailure::Cancelled);
    if (searched != HeaderEnd::Scan)
        return DecodedPicture::Failed(PictureFailure::Damaged);
    if (!file.seek(start))
        return DecodedPicture::Failed(PictureFailure::Unreadable);

    // Everything the jump back may meet lives out here, set before setjmp
    // or only through pointers to it.
    jpeg_decompress_struct cinfo;
    memset(&cinfo, 0, sizeof cinfo);
    JpegError err;
    JpegProgress progress;
    FileSource source;
    Segments segments;
    DecodedPicture out;
    QImage image;
    int orientation = 1;

    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = Abort;
    err.mgr.emit_message = OnMessage;
    progress.mgr.progress_monitor = OnProgress;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return DecodedPicture::Failed(err.why);
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress.mgr;
    source.Attach(&cinfo, file);
    segments.Attach(&cinfo);
    // The header's segments are counted as work too, against an allowance
    // made of the file's bytes alone until the frame says what more the
    // scans may take.
    progress.workLimit = kWorkFloor + kWorkPerByte * source.Left();
    jpeg_read_header(&cinfo, TRUE);
    const qint64 left = source.Left();
    const Declared declared = DeclaredBy(&cinfo);
    progress.workLimit = kWorkFloor + kWorkPerByte * left + kVisitsPerBlock * declared.blocks;
    // The header's own search was bounded by the walk above; from here on,
    // libjpeg's.
    source.taken = 0;
    source.allowed = kMaxStrayBytes + kMaxCodedBytesPerBlock * declared.rowBlocks;
    out.failure = CheckHeader(&cinfo, declared, left);
    if (out.failure == PictureFailure::None) {
        orientation = ExifSegmentOrientation(reinterpret_cast<const uchar*>(segments.exif.constData()),
                                             segments.exif.size());
        const bool turned = orientation >= 5;
        const QSize stored(int(cinfo.image_width), int(cinfo.image_height));
        out.fullSize = turned ? stored.transposed() : stored;
        out.resolution = JfifResolution(cinfo);
        cinfo.scale_num = unsigned(ChooseEighths(stored, turned, target, out.fullSize));
        cinfo.scale_denom = 8;
        // libjpeg turns YCCK into CMYK; CMYK, four bytes a pixel like the
        // picture's own, is turned into RGB in place, rows at a time.
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        const bool invertedInks = cinfo.saw_Adobe_marker;
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
        // A multi-scan picture is read whole here, before any picture memory
        // is taken, so one that ends early costs only what it holds.
        jpeg_start_decompress(&cinfo);
        const QSize size(int(cinfo.output_width), int(cinfo.output_height));
        // An arithmetic-coded file is not weighed against its length: its
        // picture gets ordinary memory, which takes pages only as rows are
        // written, so one cut short costs only the rows it holds.
        image = target.pooled && !cinfo.arith_code ? PictureBuffers::Make(size, QImage::Format_RGB32)
                                                   : QImage(size, QImage::Format_RGB32);
        if (image.isNull()) {
            out.failure = PictureFailure::TooLarge;
        } else {
            uchar* const bits = image.bits();
            const qsizetype stride = image.bytesPerLine();
            JSAMPROW rows[16];
            while (cinfo.output_scanline < cinfo.output_height) {
                const JDIMENSION first = cinfo.output_scanline;
                const JDIMENSION n = qMin<JDIMENSION>(16, cinfo.output_height - first);
                for (JDIMENSION k = 0; k < n; ++k)
                    rows[k] = bits + (first + k) * stride;
                const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
                if (cmyk)
                    for (JDIMENSION k = 0; k < got; ++k)
                        CmykToRgb(rows[k], cinfo.output_width, invertedInks);
            }
        }
    }
    jpeg_destroy_decompress(&cinfo);
    if (out.failure != PictureFailure::None)
        return DecodedPicture::Failed(out.failure);
    out.image = ApplyOrientation(image, orientation);
    out.depth = 32;
    return out;
}

} // namespace Jpeg

} // namespace PictureDecoder
