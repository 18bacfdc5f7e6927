#pragma once
// Display names of applications, as the user sees them in menus: a desktop
// entry's Name, otherwise the file's name.
#include <QString>

namespace Platform {

QString AppDisplayName(const QString& path);

} // namespace Platform
