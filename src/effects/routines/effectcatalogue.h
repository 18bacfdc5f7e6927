#pragma once
// The fixed catalogue of the image effects editor: for each effect type (1 to
// 15) its name, row icon, menu item, parameters with their sliders, what a
// new row holds, and which routine calls render it, in order.
//
// Rendering one step of the chain:
//
//     EffectValues v = EffectCatalogue::ValuesFromCells(cellsOfColumns2To6);
//     EffectRun run;
//     run.progress = &myProgress;   // told only by Twirl and SurfaceWave
//     run.cancel = token;           // token.Cancel() from any thread drops it
//     QImage out = EffectCatalogue::Render(type, EnsurePictureCompatible(input), v, run);
//     if (out.isNull()) { /* cancelled (token.IsCancelled()) or too large */ }
//
// Render makes the calls of EffectCatalogue::Calls(type, v, input.size()) one
// after the other, each on the previous one's result; a type with no call for
// these values (Smoothing at 0, Levels at all 0, reserved or unknown types)
// gives the input back unchanged. It blocks until done: run it off the GUI
// thread, or let the progress receiver turn the event loop.
#include "effects/routines/effectrun.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>

// One parameter: the row cell that stores it and the slider that shows it.
struct EffectParam {
    int column = 0;        // 2..6
    QString slider;        // "slidR"
    QString label;         // the slider's label, "Red"
    int minimum = 0;
    int maximum = 0;
    int initial = 0;       // the slider's starting position
};

struct EffectType {
    int type = 0;          // 1..15: also the page of pageEffect
    QString name;          // column 0 of the row and the menu item's text
    QString icon;          // the named picture shown as the row's icon
    QString menuItem;      // "IEAddEffLevels"; empty for a reserved type
    QList<EffectParam> params;  // empty: "This Effect Is Not Customizable"
    int addedColumn = 0;   // the cell set when a row is added (0: none)
    QString addedValue;    // and its text
    bool renderWhenAdded = false;
    bool reserved = false; // 2, 3 and 12: named, never added, no effect
};

enum class EffectCallKind {
    ColorFilter,   // ColorFilterEffect::Apply(P, ints[0], ints[1], ints[2])
    Contrast,      // ContrastEffect::Apply(P, ints[0])
    Brightness,    // BrightnessEffect::Apply(P, ints[0])
    Smooth,        // ConvolutionEffect::Smooth(P, ints[0])
    Sharpen,       // ConvolutionEffect::Sharpen(P)
    Pixelate,      // Pixelate(P, ints[0])
    Emboss,        // ConvolutionEffect::Emboss(P)
    Blur,          // ConvolutionEffect::Blur(P)
    EdgeDetect,    // ConvolutionEffect::EdgeDetect(P)
    Twirl,         // Twirl(P, value), with the progress receiver
    SurfaceWave,   // SurfaceWave(P, value), with the progress receiver
    Grayscale,     // GrayscaleEffect::Apply(P, ints[0])
    Invert,        // InvertEffect::Apply(P)
    BilinearScale, // ScaleEffect::BilinearScale(P, ints[0], ints[1])
};

// One routine call with its arguments.
struct EffectCall {
    EffectCallKind kind = EffectCallKind::Invert;
    std::array<int, 3> ints = {0, 0, 0};
    double value = 0;
    bool withProgress = false;  // given the caller's progress receiver

    bool operator==(const EffectCall&) const = default;
};

// The numbers in columns 2 to 6 of a row: values[0] is column 2.
using EffectValues = std::array<double, 5>;

namespace EffectCatalogue {

// Every type from 1 to 15, in type order.
const QList<EffectType>& Types();

// The type's entry; null for a number outside 1..15.
const EffectType* Find(int type);

// The twelve types that "Add New Effect" offers, in menu order.
QList<int> MenuOrder();

// A cell's text as a number: the number at the start of the text, 0 when the
// text does not begin with one (empty included).
double CellNumber(const QString& text);

// cells[0] is column 2's text, cells[4] column 6's; missing cells count 0.
EffectValues ValuesFromCells(const QStringList& cells);

// The calls that render a row of this type with these values on a picture of
// this size, in order; empty when nothing is applied.
QList<EffectCall> Calls(int type, const EffectValues& values, QSize pictureSize);

// Makes one call on picture. The progress receiver of run is passed on only
// to a call marked withProgress.
QImage RunCall(const EffectCall& call, const QImage& picture, const EffectRun& run = {});

// Renders a row: every call of Calls in order. Null when a call gave nothing
// (cancelled, or a result too large to allocate).
QImage Render(int type, const QImage& picture, const EffectValues& values, const EffectRun& run = {});

} // namespace EffectCatalogue
