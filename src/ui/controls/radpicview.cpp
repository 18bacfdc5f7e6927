#include "ui/controls/radpicview.h"

#include "media/decode/pictureconversion.h"
#include "media/decode/releasedpicture.h"
#include "platform/releasethread.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace {

// Halved copies are made on a pool of the view's own, never Qt's global one:
// the raster engine splits a scaled drawing over the global pool, so a paint
// would wait behind halving work queued there.
QThreadPool& HalvesPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("Picture halves"));
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// The copies of a large picture are hundreds of megabytes; freeing them
// here would hold the window. They live in memory of their own, which the
// release thread hands back a slice at a time.
void DropElsewhere(std::vector<QImage>&& pictures)
{
    if (pictures.empty())
        return;
    DropOnReleaseThread(std::make_shared<std::vector<QImage>>(std::move(pictures)));
}

// Each pixel the mean of a 2 by 2 block (a lone last row or column is
// averaged with itself).
// Null once `stop` is set: the picture changed or the view went.
QImage Half(const QImage& source, const std::atomic<bool>& stop)
{
    const int w = std::max(1, source.width() / 2);
    const int h = std::max(1, source.height() / 2);
    QImage half = ReleasedPicture::Make(QSize(w, h), source.format());
    if (half.isNull())
        return half;
    for (int y = 0; y < h; ++y) {
        if (y % 64 == 0 && stop.load(std::memory_order_relaxed))
            return {};
        const auto* r0 = reinterpret_cast<const quint32*>(source.constScanLine(std::min(2 * y, source.height() - 1)));
        const auto* r1 = reinterpret_cast<const quint32*>(source.constScanLine(std::min(2 * y + 1, source.height() - 1)));
        auto* out = reinterpret_cast<quint32*>(half.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, source.width() - 1);
            const int x1 = std::min(2 * x + 1, source.width() - 1);
            const quint32 a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
            const quint32 rb = ((a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) + (d & 0x00ff00ffu)
                                + 0x00020002u) >> 2;
            const quint32 ag = (((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) + ((c >> 8) & 0x00ff00ffu)
                                + ((d >> 8) & 0x00ff00ffu) + 0x00020002u) >> 2;
            out[x] = (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
        }
    }
    return half;
}

std::vector<QImage> Halves(QImage picture, std::shared_ptr<std::atomic<bool>> stop)
{
    // Byte-wise averaging needs four 8-bit channels.
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        break;
    default:
        // Qt would convert a large picture on its global pool, which the
        // view's own paints wait for.
        picture = PictureConversion::Converted(picture, QImage::Format_ARGB32_Premultiplied);
    }
    if (picture.isNull())
        return {};
    std::vector<QImage> halves;
    QImage level = picture;
    // Down to a single pixel each way: a thin strip shown small needs
    // halves long after its short side is tiny.
    while (level.width() > 1 || level.height() > 1) {
        level = Half(level, *stop);
        if (level.isNull())
            break;
        halves.push_back(level);
    }
    return halves;
}

} // namespace

RadPicView::RadPicView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    scrlHor = new QScrollBar(Qt::Horizontal, this);
    scrlHor->setObjectName(QStringLiteral("scrlHor"));
    scrlVer = new QScrollBar(Qt::Vertical, this);
    scrlVer->setObjectName(QStringLiteral("scrlVer"));
    for (QScrollBar* bar : {scrlHor, scrlVer}) {
        bar->setRange(0, 0);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

void RadPicView::SetPicture(const QImage& picture)
{
    SetPicture(picture, picture.size());
}

RadPicView::~RadPicView()
{
    // Halving for this view stops at its next rows; its copies go elsewhere.
    m_stopHalving->store(true);
    DropElsewhere(std::move(m_halves));
}

void RadPicView::SetPicture(const QImage& picture, QSize fullSize)
{
    ++m_pictureGen;
    // Halves of the old picture are no longer wanted.
    m_stopHalving->store(true);
    m_stopHalving = std::make_shared<std::atomic<bool>>(false);
    DropElsewhere(std::move(m_halves));
    m_halves.clear();
    m_picture = picture;
    m_fullSize = picture.isNull() ? QSize() : fullSize;
    UpdateScrollBars();
    update();
    AskForDetail();
}

bool RadPicView::HoldsReduced() const
{
    return !m_picture.isNull() && m_picture.size() != m_fullSize;
}

void RadPicView::SetZoom(int percent)
{
    m_zoom = std::max(1, percent);
    UpdateScrollBars();
    update();
    AskForDetail();
}

void RadPicView::AskForDetail()
{
    // Looked at once the caller is done: a new picture and its zoom are set
    // one after the other, and only the pair decides.
    if (m_detailCheck)
        return;
    m_detailCheck = true;
    QTimer::singleShot(0, this, [this] {
        m_detailCheck = false;
        if (!HoldsReduced())
            return;
        const QSize drawn = DrawnSize();
        if (drawn.width() > m_picture.width() || drawn.height() > m_picture.height())
            Q_EMIT fullPictureWanted();
    });
}

QSize RadPicView::DrawnSize() const
{
    if (m_fullSize.isEmpty())
        return {};
    const auto side = [this](int n) { return std::max(1, int(qint64(n) * m_zoom / 100)); };
    return {side(m_fullSize.width()), side(m_fullSize.height())};
}

QRect RadPicView::ViewportRect() const
{
    return QRect(0, 0, width() - (scrlVer->isVisibleTo(this) ? scrlVer->width() : 0),
                 height() - (scrlHor->isVisibleTo(this) ? scrlHor->height() : 0));
}

void RadPicView::UpdateScrollBars()
{
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize drawn = DrawnSize();
    int w = width();
    int h = height();
    bool needH = drawn.width() > w;
    bool needV = drawn.height() > h;
    if (needH)
        h -= extent;
    if (!needV && drawn.height() > h) {
        needV = true;
    }
    if (needV)
        w -= extent;
    if (!needH && drawn.width() > w) {
        needH = true;
        h -= extent;
    }
    scrlHor->setGeometry(0, height() - extent, w, extent);
    scrlVer->setGeometry(width() - extent, 0, extent, h);
    scrlHor->setRange(0, std::max(0, drawn.width() - w));
    scrlHor->setPageStep(std::max(1, w));
    scrlHor->setSingleStep(20);
    scrlVer->setRange(0, std::max(0, drawn.height() - h));
    scrlVer->setPageStep(std::max(1, h));
    scrlVer->setSingleStep(20);
    scrlHor->setVisible(needH);
    scrlVer->setVisible(needV);
}

QRect RadPicView::PictureRect() const
{
    const QSize drawn = DrawnSize();
    if (drawn.isEmpty())
        return {};
    const QRect view = ViewportRect();
    const int x = drawn.width() <= view.width() ? (view.width() - drawn.width()) / 2 : -scrlHor->value();
    const int y = drawn.height() <= view.height() ? (view.height() - drawn.height()) / 2 : -scrlVer->value();
    return QRect(QPoint(x, y), drawn);
}

void RadPicView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect view = ViewportRect();
    if (EraseBackground)
        p.fillRect(rect(), palette().color(QPalette::Window));
    if (m_picture.isNull())
        return;
    const QRect target = PictureRect();
    const QRect shown = target.intersected(view);
    if (shown.isEmpty())
        return;
    // Only the visible part is scaled, so a step costs the view's pixels,
    // not the picture's.
    const QImage& from = SourceFor(target.size());
    const double sx = double(from.width()) / target.width();
    const double sy = double(from.height()) / target.height();
    const QRectF source((shown.x() - target.x()) * sx, (shown.y() - target.y()) * sy, shown.width() * sx,
                        shown.height() * sy);
    p.setClipRect(view);
    if (target.size() == from.size()) {
        p.drawImage(QRectF(shown), from, source);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Qt's raster engine spreads a scaled drawing of more than about 96 rows
    // over its global pool and waits for it: on a busy machine, or with that
    // pool held by other work, the paint waits for threads that get no
    // processor. Strips of fewer rows are drawn on this thread alone. Each
    // is drawn from a little more of the picture than it shows (Qt's
    // smoothing stops at the edge of the part drawn), so no seam shows.
    constexpr int kStripRows = 64;
    const int margin = int(std::ceil(2 / sy));
    for (int y = shown.top(); y <= shown.bottom(); y += kStripRows) {
        const int rows = std::min(kStripRows, shown.bottom() + 1 - y);
        p.setClipRect(QRect(shown.x(), y, shown.width(), rows));
        const int top = std::max(shown.top(), y - margin);
        const int end = std::min(shown.bottom() + 1, y + rows + margin);
        p.drawImage(QRectF(shown.x(), top, shown.width(), end - top), from,
                    QRectF(source.x(), source.y() + (top - shown.y()) * sy, source.width(), (end - top) * sy));
    }
}

const QImage& RadPicView::SourceFor(QSize drawn)
{
    if (drawn.width() * 2 > m_picture.width() && drawn.height() * 2 > m_picture.height())
        return m_picture;
    // Halves made once per picture, even when none came of it: asking again
    // would only start the same work over on every paint.
    if (m_halvesFor != m_pictureGen) {
        if (!m_halving) {
            m_halving = true;
            const quint64 gen = m_pictureGen;
            auto* watcher = new QFutureWatcher<std::vector<QImage>>(this);
            connect(watcher, &QFutureWatcher<std::vector<QImage>>::finished, this, [this, watcher, gen] {
                m_halving = false;
                std::vector<QImage> made = watcher->result();
                // An empty future reports finished too: no second call.
                watcher->disconnect(this);
                watcher->setFuture(QFuture<std::vector<QImage>>());
                watcher->deleteLater();
                if (gen == m_pictureGen) {
                    DropElsewhere(std::move(m_halves));
                    m_halves = std::move(made);
                    m_halvesFor = gen;
                    update();
                } else {
                    DropElsewhere(std::move(made));
                    update();  // the picture changed meanwhile: its own halves
                }
            });
            watcher->setFuture(QtConcurrent::run(&HalvesPool(), &Halves, m_picture, m_stopHalving));
        }
        return m_picture;
    }
    const QImage* best = &m_picture;
    for (const QImage& h : m_halves)
        if (h.width() >= drawn.width() && h.height() >= drawn.height())
            best = &h;
    return *best;
}

void RadPicView::resizeEvent(QResizeEvent*)
{
    UpdateScrollBars();
}

void RadPicView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    QScrollBar* bar = (event->modifiers() & Qt::ShiftModifier) || delta.y() == 0 ? scrlHor : scrlVer;
    const int step = delta.y() != 0 ? delta.y() : delta.x();
    bar->setValue(bar->value() - step * bar->singleStep() / 40);
    event->accept();
}

void RadPicView::mousePressEvent(QMouseEvent* event)
{
    m_dragFrom = event->position().toPoint();
    m_dragScroll = QPoint(scrlHor->value(), scrlVer->value());
}

void RadPicView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint moved = event->position().toPoint() - m_dragFrom;
    scrlHor->setValue(m_dragScroll.x() - moved.x());
    scrlVer->setValue(m_dragScroll.y() - moved.y());
}
