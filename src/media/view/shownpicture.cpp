#include "media/view/shownpicture.h"

#include "ui/controls/radpicview.h"

#include <QTransform>

ShownPicture::ShownPicture(QObject* parent)
    : QObject(parent)
    , m_loader(new PictureLoader(this))
{
    setObjectName(QStringLiteral("ShownPicture"));
}

QImage ShownPicture::Turn(const QImage& picture, int angle)
{
    const int a = ((angle % 360) + 360) % 360;
    if (a == 0 || picture.isNull())
        return picture;
    return picture.transformed(QTransform().rotate(a));
}

QImage ShownPicture::FullPicture(const RadPicView& view) const
{
    if (!view.HoldsReduced())
        return view.Picture();
    const DecodedPicture full = PictureDecoder::Decode(path);
    if (full.IsNull())
        return view.Picture();
    return Turn(full.image, turn);
}
