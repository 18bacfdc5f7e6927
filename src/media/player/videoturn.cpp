/*
 * Reads a stream's image orientation tag into a quarter-turn count and a mirror flag, and builds
 * the QTransform that maps a picture onto its turned form. FromEvent reports whether a tag event
 * carried the tag at all, then lets FromTags parse it; Apply takes its size from the picture.
 */
#include "media/player/videoturn.h"

#include <gst/gst.h>

VideoTurn VideoTurn::FromTags(const GstTagList* tags)
{
    gchar* value = nullptr;
    if (!tags || !gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &value) || !value)
        return {};
    const QByteArray text(value);
    g_free(value);
    VideoTurn turn;
    QByteArray rotate = text;
    if (text.startsWith("flip-")) {
        turn.flip = true;
        // "flip-rotate-90" loses its five-letter prefix, leaving "rotate-90".
        rotate = text.mid(5);
    }
    // Any other text, even after "flip-", gives no turn, so the flip is dropped too.
    if (rotate == "rotate-0")
        turn.degrees = 0;
    else if (rotate == "rotate-90")
        turn.degrees = 90;
    else if (rotate == "rotate-180")
        turn.degrees = 180;
    else if (rotate == "rotate-270")
        turn.degrees = 270;
    else
        return {};
    return turn;
}

VideoTurn VideoTurn::FromEvent(GstEvent* event, bool* found)
{
    *found = false;
    if (GST_EVENT_TYPE(event) != GST_EVENT_TAG)
        return {};
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    gchar* value = nullptr;
    if (!tags || !gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &value))
        return {};
    // The value is read only to learn the tag is there; `found` is true even when FromTags then
    // rejects it.
    g_free(value);
    *found = true;
    return FromTags(tags);
}

QSize VideoTurn::Size(QSize size) const
{
    return degrees == 90 || degrees == 270 ? size.transposed() : size;
}

QTransform VideoTurn::Transform(QSize size) const
{
    // Mirrored in place, then turned about the origin and moved back into
    // view.
    QTransform t;
    const QSize turned = Size(size);
    switch (degrees) {
    case 90:
        // At 90 degrees a point (x, y) lands on (-y, x); for 1920x1080, the corner (0, 1080) lands
        // on (-1080, 0), and shifting by the turned width of 1080 brings it to (0, 0).
        t.translate(turned.width(), 0);
        break;
    case 180:
        t.translate(turned.width(), turned.height());
        break;
    case 270:
        t.translate(0, turned.height());
        break;
    default:
        break;
    }
    t.rotate(degrees);
    if (flip) {
        // Applied before the rotation, this maps x to width - x within the unturned picture.
        t.translate(size.width(), 0);
        t.scale(-1, 1);
    }
    return t;
}

QImage VideoTurn::Apply(const QImage& picture) const
{
    if (IsNone() || picture.isNull())
        return picture;
    return picture.transformed(Transform(picture.size()));
}
