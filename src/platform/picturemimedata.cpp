#include "platform/picturemimedata.h"

namespace {
const QString kPng = QStringLiteral("image/png");
}

PictureMimeData::PictureMimeData(const QImage& picture, quint64 generation)
    : m_picture(picture), m_generation(generation)
{
}

void PictureMimeData::SetPicture(const QImage& picture)
{
    m_picture = picture;
    Q_EMIT pictureSet();
}

void PictureMimeData::SetPng(const QByteArray& png)
{
    setData(kPng, png);
    m_png = png;
    m_hasPng = true;
}

bool PictureMimeData::hasFormat(const QString& mimeType) const
{
    // Never "application/x-qt-image": Qt answers a request for any image
    // type of a mime that has an image by encoding it on the spot.
    return m_hasPng && mimeType == kPng;
}

QStringList PictureMimeData::formats() const
{
    return m_hasPng ? QStringList{kPng} : QStringList();
}

QVariant PictureMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == QLatin1String("application/x-qt-image"))
        return QVariant::fromValue(m_picture);
    if (mimeType == kPng && !m_hasPng)
        return QVariant();
    return QMimeData::retrieveData(mimeType, type);
}
