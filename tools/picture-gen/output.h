#pragma once
// Where the generator's pictures go: one PNG per picture file, named after
// the file the application reads (without its ".pct" or ".pict" ending).
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

#include "artkit.h"

class Output {
public:
    explicit Output(const QString& folder) : m_dir(folder) {}

    // Written as drawn, transparency kept.
    void Plain(const QString& stem, const QImage& image) { Write(stem, image); }
    // Flattened on white; the application makes the white transparent.
    void White(const QString& stem, const QImage& image) { Write(stem, Art::OverWhite(image)); }
    // An opaque colour picture and its mask picture.
    void Masked(const QString& stem, const QString& maskStem, const QImage& image)
    {
        Write(stem, Art::ColourPart(image));
        if (!maskStem.isEmpty())
            Write(maskStem, Art::MaskPart(image));
    }

    const QStringList& Failed() const { return m_failed; }
    int Written() const { return m_written; }

private:
    void Write(const QString& stem, const QImage& image)
    {
        if (image.save(m_dir.filePath(stem + QStringLiteral(".png"))))
            ++m_written;
        else
            m_failed << stem;
    }

    QDir m_dir;
    QStringList m_failed;
    int m_written = 0;
};

void DrawToolbarIcons(Output& out);
void DrawButtonFaces(Output& out);
void DrawControlPieces(Output& out);
void DrawArtwork(Output& out);
void DrawEffectIcons(Output& out);
