#pragma once
// A picture this program copied, as the clipboard holds it. This program
// takes the picture itself, at once; other programs are offered a PNG only
// once it has been made elsewhere, so that answering them never encodes on
// the GUI thread (Qt would encode a plain QImage there when asked).
#include <QImage>
#include <QMimeData>

class PictureMimeData : public QMimeData {
    Q_OBJECT
public:
    PictureMimeData(const QImage& picture, quint64 generation);

    QImage Picture() const { return m_picture; }
    // Which copy this is; a later copy has a larger number.
    quint64 Generation() const { return m_generation; }
    bool HasPng() const { return m_hasPng; }
    QByteArray Png() const { return m_png; }
    void SetPicture(const QImage& picture);
    void SetPng(const QByteArray& png);

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

Q_SIGNALS:
    // The picture of a copy that was claimed before it was made has come.
    void pictureSet();

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QImage m_picture;
    quint64 m_generation;
    QByteArray m_png;
    bool m_hasPng = false;
};
