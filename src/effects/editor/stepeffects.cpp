#include "effects/editor/stepeffects.h"

#include "effects/routines/effectcatalogue.h"
#include "effects/routines/imageeffects.h"
#include "effects/routines/rowbands.h"
#include "media/view/releasedpicture.h"

#include <QColorSpace>
#include <algorithm>
#include <cstring>

namespace StepEffects {
namespace {
// Hands a routine's reports to the renderer's callback, on the thread that
// runs the routine.
class StepProgress : public IProgressHandler {
public:
    explicit StepProgress(const ChainRenderer::Progress& progress)
        : m_progress(progress)
    {
    }
    void OnProgress(qint32 current, qint32 total) override
    {
        if (m_progress)
            m_progress(current, total);
    }

private:
    const ChainRenderer::Progress& m_progress;
};
} // namespace

QString Name(int type)
{
    const EffectType* t = EffectCatalogue::Find(type);
    return t ? t->name : QString();
}

QStringList StartCells(int type)
{
    const EffectType* t = EffectCatalogue::Find(type);
    if (!t || t->addedColumn < 2)
        return {};
    QStringList cells(t->addedColumn - 1);
    cells.last() = t->addedValue;
    return cells;
}

bool RendersWhenAdded(int type)
{
    const EffectType* t = EffectCatalogue::Find(type);
    return t && t->renderWhenAdded;
}

QString IconName(int type)
{
    const EffectType* t = EffectCatalogue::Find(type);
    return t ? t->icon : QString();
}

QImage ChainPicture(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage::Format format = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // The chain's pictures live in memory of their own, which goes back to
    // the system a slice at a time, on the release thread, whoever lets go
    // of them last.
    QImage out = ReleasedPicture::Make(picture.size(), format);
    if (out.isNull())
        return {};
    out.setColorSpace(picture.colorSpace());
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    // Qt converts a picture of more than 128 KB on its global pool, where
    // its work would hold up every scaled drawing of the windows: the rows
    // are converted here in pieces smaller than that, on the routines' own
    // pool.
    const qsizetype fromLine = picture.bytesPerLine();
    const int piece = int(std::clamp<qsizetype>((qsizetype(1) << 17) / fromLine - 1, 1, picture.height()));
    const uchar* from = picture.constBits();
    uchar* to = out.bits();
    const qsizetype toLine = out.bytesPerLine();
    const QList<QRgb> colours = picture.colorTable();
    const bool same = picture.format() == format;
    EffectRun run;
    RowBands::Run(picture.height(), RowBands::BandRowsFor(picture.height(), piece), run, [&](int first, int end) {
        for (int y = first; y < end; y += piece) {
            const int rows = std::min(piece, end - y);
            if (same) {
                for (int r = y; r < y + rows; ++r)
                    std::memcpy(to + r * toLine, from + r * fromLine, size_t(toLine));
                continue;
            }
            QImage band(from + y * fromLine, picture.width(), rows, fromLine, picture.format());
            if (!colours.isEmpty())
                band.setColorTable(colours);
            const QImage converted = band.convertToFormat(format);
            for (int r = 0; r < rows; ++r)
                std::memcpy(to + (y + r) * toLine, converted.constScanLine(r), size_t(toLine));
        }
    });
    return out;
}

QImage ChainPictureOfDecoded(const QImage& decoded)
{
    const QImage::Format format = decoded.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return decoded.format() == format ? decoded : ChainPicture(decoded);
}

QImage ApplyChainStep(const ChainStep& step, const QImage& input,
                      const ChainRenderer::Progress& progress, const CancelToken& cancel)
{
    StepProgress receiver(progress);
    EffectRun run;
    run.progress = &receiver;
    run.cancel = cancel;
    return EffectCatalogue::Render(step.type, EnsurePictureCompatible(input),
                                   EffectCatalogue::ValuesFromCells(step.cells.mid(2)), run);
}

} // namespace StepEffects
