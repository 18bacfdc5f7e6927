#include "effects/editor/stepeffects.h"

#include "effects/routines/effectcatalogue.h"
#include "effects/routines/imageeffects.h"
#include "effects/routines/rowbands.h"
#include "media/decode/pictureconversion.h"

#include <QColorSpace>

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
    // of them last. Their rows are made on the routines' own pool.
    return PictureConversion::Converted(picture, format, [](int rows, const std::function<void(int, int)>& work) {
        RowBands::Run(rows, RowBands::BandRowsFor(rows, 16), EffectRun(), work);
    });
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
