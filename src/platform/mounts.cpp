#include "platform/mounts.h"

#include "platform/userfile.h"

#include <QDir>
#include <QFile>

namespace Platform {
namespace {

// Far beyond any desktop's table (a line is about 100 bytes), yet bounded.
constexpr qint64 kMaxTableBytes = 16 * 1024 * 1024;

// Spaces, tabs, newlines and backslashes in the fields come as \ooo.
QByteArray Unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (const char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString PathField(const QByteArray& field) { return QFile::decodeName(Unescape(field)); }

bool OptionsSayReadOnly(const QByteArray& options)
{
    return options.split(',').contains("ro");
}

} // namespace

QList<Mount> ParseMountInfo(const QByteArray& text)
{
    QList<Mount> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = fields.indexOf("-", 6);
        if (fields.size() < 10 || dash < 0 || dash + 3 > fields.size())
            continue;
        Mount mount;
        mount.majorMinor = fields[2];
        mount.root = PathField(fields[3]);
        mount.mountPoint = PathField(fields[4]);
        mount.type = Unescape(fields[dash + 1]);
        mount.device = PathField(fields[dash + 2]);
        mount.readOnly = OptionsSayReadOnly(fields[5])
                         || (dash + 3 < fields.size() && OptionsSayReadOnly(fields[dash + 3]));
        if (!mount.mountPoint.startsWith(u'/'))
            continue;
        mounts.append(mount);
    }
    return mounts;
}

QList<Mount> Mounts()
{
    // The kernel makes this file as it is read, so it tells no size ahead.
    const UserFile::Opened table = UserFile::Open(QStringLiteral("/proc/self/mountinfo"));
    if (!table)
        return {};
    QByteArray text;
    while (text.size() < kMaxTableBytes) {
        const QByteArray part = table.file->read(64 * 1024);
        if (part.isEmpty())
            break;
        text += part;
    }
    return ParseMountInfo(text);
}

std::optional<Mount> MountOf(const QString& path, const QList<Mount>& mounts)
{
    if (!path.startsWith(u'/'))
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    std::optional<Mount> best;
    for (const Mount& mount : mounts) {
        const QString& point = mount.mountPoint;
        const bool holds = clean == point || point == u"/"
                           || (clean.startsWith(point) && clean.at(point.size()) == u'/');
        // The longest mount point wins; of equal ones the later mount, which hides the other.
        if (holds && (!best || point.size() >= best->mountPoint.size()))
            best = mount;
    }
    return best;
}

} // namespace Platform
