/*
 * Holds the fixed table of effect types and turns a row's cell texts into routine calls. Types
 * builds the table once from MakeTypes, and Find indexes it by type minus one, so the list must
 * stay in type order. A render passes through ValuesFromCells, then Calls, which maps the numbers
 * to EffectCall steps, then Render, which runs each step through RunCall on the previous step's
 * result.
 */
#include "effects/routines/effectcatalogue.h"

#include "effects/routines/imageeffects.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace EffectCatalogue {

namespace {

EffectParam Param(int column, const char* slider, const char* label, int minimum, int maximum, int initial)
{
    return EffectParam{column, QString::fromLatin1(slider), QString::fromLatin1(label), minimum, maximum, initial};
}

EffectType Type(int type, const char* name, const char* icon, const char* menuItem, QList<EffectParam> params = {},
                bool renderWhenAdded = false)
{
    EffectType t;
    t.type = type;
    t.name = QString::fromLatin1(name);
    t.icon = QString::fromLatin1(icon);
    t.menuItem = QString::fromLatin1(menuItem);
    t.params = std::move(params);
    t.renderWhenAdded = renderWhenAdded;
    // A type without a menu item counts as reserved; in the table that is types 2, 3 and 12.
    t.reserved = t.menuItem.isEmpty();
    return t;
}

QList<EffectType> MakeTypes()
{
    QList<EffectType> types = {
        Type(1, "Levels", "levelsp", "IEAddEffLevels",
             {Param(2, "slidR", "Red", -255, 255, 0), Param(3, "slidG", "Green", -255, 255, 0),
              Param(4, "slidB", "Blue", -255, 255, 0), Param(5, "slidBrightness", "Brightness", -255, 255, 0),
              Param(6, "slidContrast", "Contrast", -100, 100, 0)}),
        Type(2, "Hue/Saturation", "huep", ""),
        Type(3, "Rotate", "rotatep", ""),
        Type(4, "Smoothing", "smoothingp", "IEAddEffSmooth", {Param(2, "slidSmoothing", "Smoothing", 0, 30, 0)}),
        Type(5, "Sharpen", "sharpenp", "IEAddEffSharp", {}, true),
        Type(6, "Pixelation", "pixelatep", "IEAddEffPixel", {Param(2, "slidPixelation", "Pixelation", 1, 15, 1)}),
        Type(7, "Emboss", "embossp", "IEAddEffEmboss", {}, true),
        Type(8, "Blur", "blurp", "IEAddEffBlur", {}, true),
        Type(9, "Edge Detect", "edgedetectp", "IEAddEffEdge", {}, true),
        Type(10, "Twirl", "twirlp", "IEAddEffTwirl", {Param(2, "slidTwirl", "Twirl", 0, 360, 0)}),
        Type(11, "Wave", "wavep", "IEAddEffWave", {Param(2, "slidWave", "Wave", 0, 50, 0)}),
        Type(12, "Motion Blur", "motionblurp", ""),
        Type(13, "Grayscale", "grayscalep", "IEAddEffGray", {}, true),
        Type(14, "Invert", "invertp", "IEAddEffInvert", {}, true),
        Type(15, "Scale", "motionblurp", "IEAddEffScale", {Param(2, "slidScale", "Scale", 10, 500, 100)}),
    };
    // Indexes are type minus one: index 5 is Pixelation (type 6) and index 14 is Scale (type 15),
    // so a new row's cell matches the slider's initial value.
    types[5].addedColumn = 2;   // Pixelation starts at size 1
    types[5].addedValue = QStringLiteral("1");
    types[14].addedColumn = 2;  // Scale starts at 100 %
    types[14].addedValue = QStringLiteral("100");
    return types;
}

// A size computed in floating point, its fraction dropped; never below one
// pixel and never beyond what an int holds (the allocation then fails and is
// reported as a null result).
int ScaledSide(int side, double percent)
{
    // Example: side 640 at 50 percent gives 320, while side 5 at 10 percent gives 0.5, which
    // truncates to 0 and is raised to 1. A NaN fails the v >= 1 test and also gives 1.
    const double v = std::trunc(side * (percent / 100.0));
    if (!(v >= 1))
        return 1;
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(v);
}

EffectCall Call(EffectCallKind kind, std::array<int, 3> ints = {0, 0, 0}, double value = 0, bool withProgress = false)
{
    return EffectCall{kind, ints, value, withProgress};
}

int Int(double v)
{
    // Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3. A magnitude at or past 2147483647
    // saturates to the limit of its sign, and NaN, which is neither positive nor negative, gives
    // 0.
    if (!(std::abs(v) < 2147483647.0))
        return v > 0 ? std::numeric_limits<int>::max() : (v < 0 ? std::numeric_limits<int>::min() : 0);
    return int(std::trunc(v));
}

} // namespace

const QList<EffectType>& Types()
{
    static const QList<EffectType> types = MakeTypes();
    return types;
}

const EffectType* Find(int type)
{
    // Correct only because Types lists the fifteen types in order, so entry type - 1 holds that
    // type.
    if (type < 1 || type > Types().size())
        return nullptr;
    return &Types()[type - 1];
}

QList<int> MenuOrder()
{
    // All types except the reserved 2, 3 and 12, in ascending order.
    return {1, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15};
}

double CellNumber(const QString& text)
{
    // Leading whitespace and a sign are allowed, and whatever follows the number is ignored:
    // "12px" gives 12, " -2.5e1 x" gives -25, and "abc" or "." give 0. The match keeps the leading
    // whitespace, hence the trim below.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    return m.captured(0).trimmed().toDouble();
}

EffectValues ValuesFromCells(const QStringList& cells)
{
    EffectValues v = {0, 0, 0, 0, 0};
    // Stops at the shorter of the two, so cells past the fifth are ignored and missing ones keep
    // 0.
    for (int i = 0; i < int(v.size()) && i < cells.size(); ++i)
        v[i] = CellNumber(cells[i]);
    return v;
}

QList<EffectCall> Calls(int type, const EffectValues& v, QSize pictureSize)
{
    using K = EffectCallKind;
    switch (type) {
    case 1: {
        QList<EffectCall> calls;
        const double r = v[0], g = v[1], b = v[2], br = v[3], c = v[4];
        // Each step is added only when its values are non-zero; the values 10, 0, 0, 5, 20 give
        // ColorFilter(10, 0, 0), then Contrast(20), then Brightness(5).
        if (r != 0 || g != 0 || b != 0)
            calls << Call(K::ColorFilter, {Int(r), Int(g), Int(b)});
        // Contrast before brightness.
        if (c != 0)
            calls << Call(K::Contrast, {Int(c), 0, 0});
        // Runs on the contrast result; both steps clamp channels to 0..255, so swapping them would
        // change the output near the ends.
        if (br != 0)
            calls << Call(K::Brightness, {Int(br), 0, 0});
        return calls;
    }
    case 4:
        // A smoothing of 0 adds no call. Otherwise the weight is 30 minus the value, so slider 30
        // gives weight 0, the strongest, and slider 1 gives weight 29.
        if (v[0] == 0)
            return {};
        return {Call(K::Smooth, {30 - Int(v[0]), 0, 0})};
    case 5:
        return {Call(K::Sharpen)};
    case 6:
        // There is no zero check: the slider's minimum of 1 is passed on and leaves the picture as
        // it was.
        return {Call(K::Pixelate, {Int(v[0]), 0, 0})};
    case 7:
        return {Call(K::Emboss)};
    case 8:
        return {Call(K::Blur)};
    case 9:
        return {Call(K::EdgeDetect)};
    case 10:
        // The angle is passed as a double, not truncated, and these two calls are the only ones
        // that get the progress receiver.
        return {Call(K::Twirl, {0, 0, 0}, v[0], true)};
    case 11:
        return {Call(K::SurfaceWave, {0, 0, 0}, v[0], true)};
    case 13:
        return {Call(K::Grayscale, {2, 0, 0})};
    case 14:
        return {Call(K::Invert)};
    case 15:
        // Both sides use the same percentage of the size that Render passes in: 640x480 at 150
        // gives 960x720, and 100 percent still adds a call.
        return {Call(K::BilinearScale,
                     {ScaledSide(pictureSize.width(), v[0]), ScaledSide(pictureSize.height(), v[0]), 0})};
    default:
        return {};
    }
}

QImage RunCall(const EffectCall& call, const QImage& picture, const EffectRun& run)
{
    // The copy's cancel token shares its flag with the caller's, so a cancel still reaches this
    // call.
    EffectRun quiet = run;
    if (!call.withProgress)
        quiet.progress = nullptr;
    const auto& n = call.ints;
    switch (call.kind) {
    case EffectCallKind::ColorFilter: return ColorFilterEffect::Apply(picture, n[0], n[1], n[2], quiet);
    case EffectCallKind::Contrast: return ContrastEffect::Apply(picture, n[0], quiet);
    case EffectCallKind::Brightness: return BrightnessEffect::Apply(picture, n[0], quiet);
    case EffectCallKind::Smooth: return ConvolutionEffect::Smooth(picture, n[0], quiet);
    case EffectCallKind::Sharpen: return ConvolutionEffect::Sharpen(picture, quiet);
    case EffectCallKind::Pixelate: return Pixelate(picture, n[0], quiet);
    case EffectCallKind::Emboss: return ConvolutionEffect::Emboss(picture, quiet);
    case EffectCallKind::Blur: return ConvolutionEffect::Blur(picture, quiet);
    case EffectCallKind::EdgeDetect: return ConvolutionEffect::EdgeDetect(picture, quiet);
    case EffectCallKind::Twirl: return Twirl(picture, call.value, quiet);
    case EffectCallKind::SurfaceWave: return SurfaceWave(picture, call.value, quiet);
    case EffectCallKind::Grayscale: return GrayscaleEffect::Apply(picture, n[0], quiet);
    case EffectCallKind::Invert: return InvertEffect::Apply(picture, quiet);
    case EffectCallKind::BilinearScale: return ScaleEffect::BilinearScale(picture, n[0], n[1], quiet);
    }
    return {};
}

QImage Render(int type, const QImage& picture, const EffectValues& values, const EffectRun& run)
{
    QImage p = picture;
    // Calls is taken once from the input's size, before any step runs; p starts as the input, so a
    // type with no calls returns it unchanged.
    for (const EffectCall& call : Calls(type, values, picture.size())) {
        p = RunCall(call, p, run);
        // A null step ends the chain at once, so no later routine is handed a null picture.
        if (p.isNull())
            return {};
    }
    return p;
}

} // namespace EffectCatalogue
