#include "effects/editor/stepeffects.h"

namespace StepEffects {

QList<int> AddableTypes() { return {1, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15}; }

QString Name(int type)
{
    switch (type) {
    case 1: return QStringLiteral("Levels");
    case 4: return QStringLiteral("Smoothing");
    case 5: return QStringLiteral("Sharpen");
    case 6: return QStringLiteral("Pixelation");
    case 7: return QStringLiteral("Emboss");
    case 8: return QStringLiteral("Blur");
    case 9: return QStringLiteral("Edge Detect");
    case 10: return QStringLiteral("Twirl");
    case 11: return QStringLiteral("Wave");
    case 13: return QStringLiteral("Grayscale");
    case 14: return QStringLiteral("Invert");
    case 15: return QStringLiteral("Scale");
    default: return {};
    }
}

QStringList StartCells(int type)
{
    if (type == 6)
        return {QStringLiteral("1")};
    if (type == 15)
        return {QStringLiteral("100")};
    return {};
}

bool RendersWhenAdded(int type)
{
    return type == 5 || type == 7 || type == 8 || type == 9 || type == 13 || type == 14;
}

QImage ChainPicture(const QImage& picture)
{
    return picture.format() == QImage::Format_ARGB32 ? picture
                                                     : picture.convertToFormat(QImage::Format_ARGB32);
}

QImage ApplyChainStep(const ChainStep& step, const QImage& input,
                      const ChainRenderer::Progress& progress)
{
    // Stand-in until the routines land: invert only.
    QImage p = ChainPicture(input);
    if (step.type == 14)
        p.invertPixels();
    else
        p = p.copy();
    if (progress)
        progress(1, 1);
    return p;
}

} // namespace StepEffects
