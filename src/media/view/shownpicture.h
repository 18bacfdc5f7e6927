#pragma once
// The main window's side of its picture view: the loader that decodes off the
// GUI thread, what the opening under way asked for, and the turns applied to
// the view since the picture was opened, so a full-size decode that replaces
// a reduced one, and the full picture that print, copy and export take, come
// out turned as the view shows them. One of it lives as a child of the window.
#include "media/view/pictureloader.h"

#include <QObject>
#include <QSize>

class RadPicView;

class ShownPicture : public QObject {
    Q_OBJECT
public:
    explicit ShownPicture(QObject* parent = nullptr);

    PictureLoader* Loader() const { return m_loader; }

    // The opening under way (its generation) and what it asked for.
    quint64 opening = 0;
    QString path;
    QString type;
    bool useZoom = false;
    bool useRotation = false;
    QSize viewSize;
    // The full-size decode asked for a reduced picture (its generation).
    quint64 fullRequest = 0;
    // Degrees the view was turned since the picture was opened.
    int turn = 0;

    // True while an opening has not reported.
    bool Opening() const { return opening != 0; }

    // The view's picture at its full size, turned as shown: the view's own
    // picture, or, while it holds a reduced one, the file decoded again.
    QImage FullPicture(const RadPicView& view) const;

    static QImage Turn(const QImage& picture, int angle);

private:
    PictureLoader* m_loader;
};
