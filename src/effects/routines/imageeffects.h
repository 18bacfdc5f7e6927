#pragma once
// The image-effect routines: pure functions from a picture and a few numbers
// to a new picture. The source is never changed. Every routine works on 8-bit
// ARGB pixels: a source without alpha gives a result in Format_RGB32 (its
// alpha stays 255), a source with alpha one in Format_ARGB32 (not
// premultiplied); other formats are converted first (EnsurePictureCompatible).
//
// Arithmetic shared by all of them: each computed channel value is rounded
// half away from zero and clamped to 0..255; a neighbour outside the picture
// is the nearest edge pixel; alpha is kept where a pixel stays in place and is
// sampled like a colour where pixels move (Twirl, SurfaceWave, BilinearScale).
//
// The work runs in parallel bands of rows on the global thread pool (see
// EffectRun); the result does not depend on the number of threads. A null
// result means the source was null, the run was cancelled, or the result was
// too large to allocate (the caller tells these apart by the source and by
// run.cancel).
#include "effects/routines/effectrun.h"

#include <QImage>

// A picture that the routines take as it is: Format_RGB32 and Format_ARGB32
// stay (shared, not copied); another format becomes Format_ARGB32 when it has
// alpha, Format_RGB32 when not, with the same content.
QImage EnsurePictureCompatible(const QImage& picture);

// The same content with the given depth: 32 gives what EnsurePictureCompatible
// gives, 24 Format_RGB888, 16 Format_RGB16; other depths give a null picture.
QImage EnsurePictureBits(const QImage& picture, int depth);

namespace ColorFilterEffect {
// Adds red, green and blue (each -255..255) to their channels.
QImage Apply(const QImage& source, int red, int green, int blue, const EffectRun& run = {});
}

namespace ContrastEffect {
// value -100..100: each colour channel v becomes (v - 128) * f + 128, with
// f = (100 + value) / 100 for value <= 0 and 100 / max(1, 100 - value) above.
QImage Apply(const QImage& source, int value, const EffectRun& run = {});
}

namespace BrightnessEffect {
// value -255..255 is added to every colour channel.
QImage Apply(const QImage& source, int value, const EffectRun& run = {});
}

namespace ConvolutionEffect {
// 3x3 kernel with weight (0..29) in the centre and 1 around it, divided by
// weight + 8: weight 0 smooths the most.
QImage Smooth(const QImage& source, int weight, const EffectRun& run = {});
// 3x3 kernel: 9 in the centre, -1 around it.
QImage Sharpen(const QImage& source, const EffectRun& run = {});
// 3x3 kernel [-2 -1 0; -1 1 1; 0 1 2] on each colour channel.
QImage Emboss(const QImage& source, const EffectRun& run = {});
// Gaussian of sigma 2 over a radius of 6 pixels, applied across then down.
QImage Blur(const QImage& source, const EffectRun& run = {});
// Sobel gradient magnitude of each colour channel.
QImage EdgeDetect(const QImage& source, const EffectRun& run = {});
}

// Blocks of pixelSize x pixelSize pixels from the top left, each filled with
// the mean colour of the pixels it covers (blocks at the right and bottom
// edges may be smaller). pixelSize 1 or less leaves the picture as it was.
QImage Pixelate(const QImage& src, int pixelSize, const EffectRun& run = {});

// Turns the disc of radius min(width, height) / 2 about the picture's centre:
// a pixel at radius r samples the source at its position turned by
// angle * (1 - r / radius) degrees, counter-clockwise on screen for a
// positive angle (bilinear); pixels outside the disc stay. Reports progress.
QImage Twirl(const QImage& src, double angle, const EffectRun& run = {});

// Ripples both ways: the pixel at (x, y) samples the source at
// (x + waves * sin(2 pi y / 64), y + waves * sin(2 pi x / 64)) (bilinear,
// clamped to the picture). Reports progress.
QImage SurfaceWave(const QImage& src, double waves, const EffectRun& run = {});

namespace GrayscaleEffect {
// Type 2 (the only one asked for, and what every other value gives too):
// each colour channel becomes the luma 0.299 R + 0.587 G + 0.114 B.
QImage Apply(const QImage& source, int grayscaleTypeValue, const EffectRun& run = {});
}

namespace InvertEffect {
// Each colour channel v becomes 255 - v.
QImage Apply(const QImage& source, const EffectRun& run = {});
}

namespace ScaleEffect {
// A picture of dstWidth x dstHeight (each at least 1; smaller values are
// taken as 1). Pixel centres are mapped onto the source and sampled
// bilinearly; along an axis shrunk by more than 2 each pixel is instead the
// mean of the source area it covers, so fine detail does not alias.
QImage BilinearScale(const QImage& source, int dstWidth, int dstHeight, const EffectRun& run = {});
}
