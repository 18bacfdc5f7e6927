#pragma once
// The writer of "External List.xml": the applications offered under
// "Open in", one stored file reference each. Display names are not stored;
// the reader at start-up names each application from its file again.
#include <QByteArray>
#include <QMap>
#include <QString>

namespace ExternalList {

// The file's text: the XML declaration, <mmapps>, one <app> line per
// application in key order (its reference in Base64 lines of 76 characters),
// </mmapps>. Entries without a file are left out, so every <app> has content.
QByteArray Text(const QMap<QString, QString>& apps);

// Replaces the file whole; false (with the system's reason in *error) when
// the file system refused, the old file then untouched.
bool Save(const QString& file, const QMap<QString, QString>& apps, QString* error = nullptr);

} // namespace ExternalList
