#include "media/decode/jpegdecoder.h"

#include "media/decode/decodesizes.h"
#include "media/decode/jpegsource.h"
#include "media/decode/picturebuffers.h"

#include <QFile>
#include <cstring>
#include <jerror.h>

namespace PictureDecoder {
namespace {

using JpegSource::FileSource;
using JpegSource::JpegError;
using JpegSource::JpegProgress;
using JpegSource::Segments;
using JpegSource::Stop;
using Jpeg::kMaxStrayBytes;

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
