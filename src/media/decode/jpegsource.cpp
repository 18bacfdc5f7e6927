#include "media/decode/jpegsource.h"

#include <cstring>
#include <jerror.h>

namespace PictureDecoder::JpegSource {
namespace {

// The file is read in pieces of this size as the decoder asks for them.
constexpr qint64 kReadChunk = qint64(256) << 10;

} // namespace

void Stop(j_common_ptr cinfo, PictureFailure why)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    err->why = why;
    longjmp(err->jump, 1);
}

boolean FileSource::Fill(j_decompress_ptr cinfo)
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

void FileSource::Skip(j_decompress_ptr cinfo, long count)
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

JOCTET FileSource::Next(j_decompress_ptr cinfo)
{
    if (cinfo->src->bytes_in_buffer == 0)
        Fill(cinfo);
    --cinfo->src->bytes_in_buffer;
    return *cinfo->src->next_input_byte++;
}

void FileSource::Take(j_decompress_ptr cinfo, qint64 n, QByteArray& out)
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

void FileSource::Attach(j_decompress_ptr cinfo, QFile& from)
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

boolean Segments::Pass(j_decompress_ptr cinfo)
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

void Segments::Attach(j_decompress_ptr cinfo)
{
    cinfo->client_data = this;
    // Not the JFIF and Adobe segments, which libjpeg reads itself for
    // the resolution and the colours, taking a few bytes of each.
    jpeg_set_marker_processor(cinfo, JPEG_COM, &Pass);
    for (int app = 1; app < 16; ++app)
        if (app != 14)
            jpeg_set_marker_processor(cinfo, JPEG_APP0 + app, &Pass);
}

} // namespace PictureDecoder::JpegSource
