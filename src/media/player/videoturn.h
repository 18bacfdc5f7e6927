#pragma once
// How a movie's pictures are turned to be shown as recorded: a phone films
// on its side and says in the file how far to turn the picture (the
// stream's image orientation, from a rotation tag or a display matrix).
// The player, the frame grabs and the thumbnails show it turned.
//
//     VideoTurn turn = VideoTurn::FromEvent(event);   // a tag event
//     turn.Size(QSize(1920, 1080));                   // 1080 x 1920
//     turn.Apply(frame);
#include <QImage>
#include <QSize>
#include <QTransform>

typedef struct _GstEvent GstEvent;
typedef struct _GstTagList GstTagList;

struct VideoTurn {
    int degrees = 0;    // clockwise: 0, 90, 180 or 270
    bool flip = false;  // mirrored left to right before it is turned

    bool IsNone() const { return degrees == 0 && !flip; }
    bool operator==(const VideoTurn&) const = default;

    // The orientation `tags` declare; none when they declare none (or one
    // that is not known).
    static VideoTurn FromTags(const GstTagList* tags);
    // The same from a tag event; `found` tells whether it declared one.
    static VideoTurn FromEvent(GstEvent* event, bool* found);
    // The size of a picture of `size` once turned.
    QSize Size(QSize size) const;
    // Maps a picture of `size` onto its turned form.
    QTransform Transform(QSize size) const;
    QImage Apply(const QImage& picture) const;
};
