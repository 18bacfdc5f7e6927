/*
 * Builds small test media in memory and writes them to disk: JPEGs split into two coloured halves,
 * optionally with an EXIF orientation segment spliced in; a PNG that holds only its signature and
 * IHDR chunk; and a short AVI made by a GStreamer pipeline. Big-endian packing and a CRC-32 feed
 * the hand-built EXIF and PNG bytes, and each writer returns false on any failure.
 */
#include "thumbfixtures.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QtEndian>
#include <gst/gst.h>

namespace ThumbFixtures {
namespace {

QImage Halves(int w, int h, QColor left, QColor right)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, left);
    // The right half gets w - w / 2 columns, so an odd width is still filled: for w = 5, the left
    // half gets 2 columns and the right half 3.
    p.fillRect(w / 2, 0, w - w / 2, h, right);
    return img;
}

// Writes most significant byte first, as big-endian TIFF ("MM") and PNG both need.
void Put16(QByteArray& b, quint16 v) { b.append(char(v >> 8)).append(char(v & 0xff)); }
void Put32(QByteArray& b, quint32 v) { Put16(b, quint16(v >> 16)); Put16(b, quint16(v & 0xffff)); }

// Big-endian TIFF with one IFD entry: Orientation (0x0112), SHORT, 1 value.
QByteArray ExifSegment(int orientation)
{
    // TIFF header: byte order, the magic 42, then the offset 8 at which the single IFD starts.
    QByteArray tiff("MM", 2);
    Put16(tiff, 42);
    Put32(tiff, 8);
    Put16(tiff, 1);
    Put16(tiff, 0x0112);
    Put16(tiff, 3);
    Put32(tiff, 1);
    Put16(tiff, quint16(orientation));
    // A SHORT value fills only half of the 4-byte value field, so it is padded; the final zero
    // offset means no further IFD.
    Put16(tiff, 0);
    Put32(tiff, 0);
    QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray seg("\xFF\xE1", 2);
    // The APP1 length counts its own two bytes but not the marker: a 32-byte body gives 34.
    Put16(seg, quint16(body.size() + 2));
    return seg + body;
}

quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (char ch : data) {
        crc ^= quint8(ch);
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only on a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PngChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    Put32(out, quint32(data.size()));
    QByteArray td = QByteArray(type, 4) + data;
    out += td;
    // The CRC covers the chunk type and data, not the length field.
    Put32(out, Crc32(td));
}

} // namespace

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool WriteJpeg(const QString& path, int w, int h, QColor left, QColor right)
{
    return Halves(w, h, left, right).save(path, "JPG", 90);
}

bool WriteJpegWithOrientation(const QString& path, int w, int h, int orientation)
{
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    if (!Halves(w, h, Qt::red, Qt::blue).save(&buf, "JPG", 90))
        return false;
    // Right after SOI, before the JFIF segment.
    return WriteBytes(path, jpeg.left(2) + ExifSegment(orientation) + jpeg.mid(2));
}

bool WritePngHeaderOnly(const QString& path, int w, int h)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    Put32(ihdr, quint32(w));
    Put32(ihdr, quint32(h));
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    PngChunk(png, "IHDR", ihdr);
    // No IDAT or IEND follows, so a reader can learn only the size.
    return WriteBytes(path, png);
}

bool WriteVideo(const QString& path)
{
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc num-buffers=60 ! video/x-raw,width=320,height=240,framerate=30/1 "
        "! videoconvert ! avenc_mpeg4 ! avimux ! filesink name=out", &error);
    if (!pipeline) {
        g_clear_error(&error);
        return false;
    }
    // gst_bin_get_by_name returns a new reference, which the following unref drops.
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits at most 20 seconds for the end of 60 frames at 30 fps; a timeout yields no message and
    // so false.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
        GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

} // namespace ThumbFixtures
