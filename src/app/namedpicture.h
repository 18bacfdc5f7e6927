#pragma once
// The named interface pictures as the About window and the notice show them.
#include <QPixmap>
#include <QString>

QPixmap NamedPicture(const QString& name);
