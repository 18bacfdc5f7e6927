#include "browser/thumbs/decodebudget.h"

#include "media/decode/jpegheader.h"
#include "media/decode/picturedecoder_magick.h"
#include "media/decode/pictureweight.h"
#include "media/decode/rowshrink.h"
#include "media/player/videoframe.h"
#include "platform/largeblocks.h"
#include "platform/mediumsilence.h"
#include "platform/userfile.h"

#include <QBuffer>
#include <QFile>
#include <iterator>

namespace {

// A picture of 50 megapixels decoded progressively at full colour
// resolution holds about 300 MB; this lets one such decode run beside a few
// ordinary ones, and the overdraft one more at most, whatever the media.
constexpr qint64 kSharedLimit = 320LL << 20;
// What any decode holds besides its pixels: reader, tables, the thumbnail.
constexpr qint64 kOverhead = 1LL << 20;
// What the JPEG decoder holds of the file at once: the piece it reads, and
// of the header's segments, however many there are, the one EXIF segment.
constexpr qint64 kReadPiece = 256LL << 10;
constexpr qint64 kKeptSegment = 64LL << 10;
// A picture whose size cannot be told: as much as the whole shared budget.
constexpr qint64 kUnknownCost = kSharedLimit;
// A medium is silent once a call on it waited this long unanswered, as the
// signs that say a file waits for its disk or share count it; a waiting
// decode asks again this often.
constexpr qint64 kSilentMs = 1000;
// The long side thumbnails are decoded at (VaroThumbCache::CreateThumb).
constexpr int kThumbnailSide = 70;
// Rows a reader by rows holds at once beside its picture: its row, the one
// before, a strip or a band of tiles.
constexpr qint64 kRowsHeld = 256;
constexpr int kSilenceLookMs = 200;

qint64 FrameCost(const PictureDecoder::Jpeg::Frame& f)
{
    const qint64 w = f.width;
    const qint64 h = f.height;
    int hmax = 1, vmax = 1;
    for (int c = 0; c < f.components; ++c) {
        hmax = qMax(hmax, f.h[c]);
        vmax = qMax(vmax, f.v[c]);
    }
    // The decoder scales by 1/8 while it decodes: the picture it gives is
    // small; a buffered decode also keeps 64 coefficients of 2 bytes for every
    // 8 by 8 block of every component.
    qint64 cost = kOverhead + (w / 8 + 1) * (h / 8 + 1) * 4 * 2;
    for (int c = 0; c < f.components; ++c) {
        const qint64 cw = (w * f.h[c] + hmax - 1) / hmax;
        const qint64 ch = (h * f.v[c] + vmax - 1) / vmax;
        if (f.multiScan)
            cost += ((cw + 7) / 8) * ((ch + 7) / 8) * 128;
        else
            cost += cw * 8 * f.v[c] * 2;  // one row of blocks at a time
    }
    return cost;
}

} // namespace

DecodeBudget::DecodeBudget(qint64 limit, SilentMedium silent)
    : m_limit(limit)
    , m_silent(silent ? std::move(silent) : SilentMedium([](const QString& medium) {
        // A medium the kernel tells nothing of may be silent.
        const qint64 ms = Platform::MediumSilentMs(medium);
        return ms < 0 || ms >= kSilentMs;
    }))
{
}

DecodeBudget& DecodeBudget::Shared()
{
    static DecodeBudget* budget = [] {
        auto* b = new DecodeBudget(kSharedLimit);
        // Thumbnail grabs charge their frames here, by their real size.
        VideoFrame::SetFrameMemory({[b](qint64 bytes, const std::atomic<bool>& stop) { return b->TopUp(bytes, stop); },
                                    [b](qint64 bytes) { b->EndTopUp(bytes); }});
        return b;
    }();
    return *budget;
}

DecodeBudget::Admission DecodeBudget::AdmissionLocked(qint64 cost, const QString& medium) const
{
    // The medium running past the budget waits for that decode to end.
    if (m_overdrawn && m_overdraftMedium == medium)
        return Admission::No;
    if (m_inUse - m_overdraft + cost <= m_limit)
        return Admission::Within;
    if (!m_overdrawn && m_runningOn.value(medium) == 0 && (m_running == 0 || HeldBySilentLocked()))
        return Admission::Overdraft;
    return Admission::No;
}

bool DecodeBudget::HeldBySilentLocked() const
{
    for (auto it = m_runningOn.cbegin(); it != m_runningOn.cend(); ++it)
        if (m_silent(it.key()))
            return true;
    return false;
}

DecodeBudget::Admission DecodeBudget::AdmitsLocked(const Waiter* w) const
{
    for (const Waiter* before : m_queue) {
        if (before == w)
            break;
        if (before->medium == w->medium)
            return Admission::No;
    }
    return AdmissionLocked(w->cost, w->medium);
}

void DecodeBudget::TakeLocked(Admission how, qint64 cost, const QString& medium)
{
    if (how == Admission::Overdraft) {
        m_overdrawn = true;
        m_overdraft = cost;
        m_overdraftMedium = medium;
    }
    m_inUse += cost;
    ++m_running;
    ++m_runningOn[medium];
}

bool DecodeBudget::TryAcquire(qint64 cost, const QString& medium)
{
    std::lock_guard lock(m_lock);
    for (const Waiter* waiting : m_queue)
        if (waiting->medium == medium)
            return false;
    const Admission how = AdmissionLocked(cost, medium);
    if (how == Admission::No)
        return false;
    TakeLocked(how, cost, medium);
    return true;
}

bool DecodeBudget::Acquire(qint64 cost, const std::atomic<bool>& cancelled, const QString& medium)
{
    std::unique_lock lock(m_lock);
    Waiter me{cost, medium};
    m_queue.push_back(&me);
    const auto place = std::prev(m_queue.end());
    // Looked at again now and then: a medium that holds the budget may fall
    // silent without a word to anyone here.
    Admission how = Admission::No;
    while (!cancelled.load() && (how = AdmitsLocked(&me)) == Admission::No)
        m_changed.wait_for(lock, std::chrono::milliseconds(kSilenceLookMs));
    const bool admitted = !cancelled.load();
    m_queue.erase(place);
    if (admitted)
        TakeLocked(how, cost, medium);
    lock.unlock();
    // The next in line may fit too, or may be first now.
    m_changed.notify_all();
    return admitted;
}

void DecodeBudget::Release(qint64 cost, const QString& medium)
{
    {
        std::lock_guard lock(m_lock);
        // The overdraft's medium runs that one decode alone.
        if (m_overdrawn && m_overdraftMedium == medium) {
            m_overdrawn = false;
            m_overdraft = 0;
            m_overdraftMedium.clear();
        }
        m_inUse -= cost;
        --m_running;
        auto it = m_runningOn.find(medium);
        if (it != m_runningOn.end() && --*it <= 0)
            m_runningOn.erase(it);
    }
    m_changed.notify_all();
}

void DecodeBudget::WakeAll()
{
    {
        // Taken so that a waiter between its test and its wait cannot miss it.
        std::lock_guard lock(m_lock);
    }
    m_changed.notify_all();
}

bool DecodeBudget::TopUp(qint64 bytes, const std::atomic<bool>& stop)
{
    std::unique_lock lock(m_lock);
    // Looked at again now and then: the grab that waits is stopped by a flag
    // nobody wakes this budget for.
    while (!stop.load() && m_toppedUp > 0 && m_inUse + bytes > m_limit)
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    if (stop.load())
        return false;
    m_inUse += bytes;
    ++m_toppedUp;
    return true;
}

void DecodeBudget::EndTopUp(qint64 bytes)
{
    {
        std::lock_guard lock(m_lock);
        m_inUse -= bytes;
        --m_toppedUp;
    }
    m_changed.notify_all();
}

qint64 DecodeBudget::InUse() const
{
    std::lock_guard lock(m_lock);
    return m_inUse;
}

int DecodeBudget::Running() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

qint64 DecodeBudget::Overdraft() const
{
    std::lock_guard lock(m_lock);
    return m_overdraft;
}

int DecodeBudget::Waiting() const
{
    std::lock_guard lock(m_lock);
    return int(m_queue.size());
}

qint64 DecodeBudget::EstimateJpeg(const QByteArray& head)
{
    QBuffer in;
    in.setData(head);
    in.open(QIODevice::ReadOnly);
    const auto frame = PictureDecoder::Jpeg::ReadHeader(in).frame;
    return frame ? FrameCost(*frame) : -1;
}

qint64 DecodeBudget::Estimate(const QString& file, const QString& kind)
{
    if (kind == QLatin1String("video"))
        return VideoFrame::GrabBytes(0);  // the pipeline; the grab tops up its frames
    // A header that cannot be read says nothing of what the decode takes:
    // such a file is charged as large, so it never runs beside others on a
    // guess.
    UserFile::Opened opened = UserFile::Open(file);
    if (!opened)
        return kUnknownCost;
    QFile& in = *opened.file;
    const QByteArray head = in.peek(1024);
    if (head.startsWith("\xFF\xD8")) {
        const PictureDecoder::Jpeg::Header header = PictureDecoder::Jpeg::ReadHeader(in);
        // Stray bytes past the bound: the decoder refuses the file after
        // the same search, holding no more than its pieces.
        if (header.end == PictureDecoder::Jpeg::HeaderEnd::Refused)
            return kOverhead + kReadPiece;
        const auto& frame = header.frame;
        // The decoder reads the file a piece at a time.
        return frame && frame->width > 0 && frame->height > 0 ? FrameCost(*frame) + kReadPiece + kKeptSegment
                                                              : kUnknownCost;
    }
    // Other kinds are charged the canvas their decoder allocates, as the
    // header declares it (a GIF's screen, not its first frame): the same
    // weighing that refuses a liar before its decode.
    const PictureWeight::Kind pictureKind = PictureWeight::KindOf(head, file);
    if (pictureKind == PictureWeight::Kind::None)
        return kUnknownCost;
    const PictureWeight::Weight weight = PictureWeight::Weigh(in, pictureKind);
    if (weight.failure != PictureFailure::None)
        return kUnknownCost;
    // ImageMagick also holds the whole file.
    if (weight.magick)
        return weight.Bytes() + kOverhead + qMin(in.size(), MagickDecoder::kMaxFileBytes);
    // A PNG or TIFF thumbnail is read by rows at the whole fraction that
    // gives it, in this process or the decoder's: it holds that small
    // picture (an interlaced PNG the sums of its blocks beside it) and a
    // band of rows, never the whole canvas. Charging the canvas held a
    // folder of large scans to a few decodes at a time.
    if (pictureKind == PictureWeight::Kind::Png || pictureKind == PictureWeight::Kind::Tiff) {
        PictureWeight::Weight thumbnail = weight;
        thumbnail.fraction = qMax(weight.fraction, RowReader::Fraction(weight.canvas, {QSize(), kThumbnailSide}));
        thumbnail.bytesPerPixel = qMax(weight.bytesPerPixel, 20);
        const qint64 rows = qMin<qint64>(weight.canvas.height(), kRowsHeld) * weight.canvas.width() * 8;
        return thumbnail.Bytes() + rows + kOverhead;
    }
    return weight.Bytes() + kOverhead;
}

void PrepareDecodeMemory() { Platform::KeepLargeBlocksApart(); }

void ReleaseDecodeMemory() { Platform::ReturnFreeMemory(); }
