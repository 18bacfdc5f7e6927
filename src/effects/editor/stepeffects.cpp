#include "effects/editor/stepeffects.h"

#include "effects/routines/effectcatalogue.h"
#include "effects/routines/imageeffects.h"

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
    return EnsurePictureBits(picture, 32);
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
