/*
 * Gives the named interface pictures.
 */
#include "app/namedpicture.h"

// Gives an empty QPixmap for any name.
QPixmap NamedPicture(const QString&)
{
    return QPixmap();
}
