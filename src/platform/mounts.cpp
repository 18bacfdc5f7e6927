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
        bool idOk = false;
        bool parentOk = false;
        mount.id = fields[0].toInt(&idOk);
        mount.parentId = fields[1].toInt(&parentOk);
        if (!idOk || !parentOk)
            mount.id = mount.parentId = -1;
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
    const Mount* mount = MountTree(mounts).Of(QDir::cleanPath(path));
    return mount ? std::optional<Mount>(*mount) : std::nullopt;
}

namespace {

bool Holds(const QString& point, const QString& clean)
{
    return clean == point || point == u"/"
           || (clean.size() > point.size() && clean.startsWith(point) && clean.at(point.size()) == u'/');
}

} // namespace

MountTree::MountTree(QList<Mount> mounts)
    : m_mounts(std::move(mounts))
{
    bool ids = !m_mounts.isEmpty();
    for (int i = 0; i < m_mounts.size() && ids; ++i) {
        ids = m_mounts[i].id >= 0;
        m_byId.insert(m_mounts[i].id, i);
    }
    if (!ids) {
        m_byId.clear();
        return;
    }
    for (int i = 0; i < m_mounts.size(); ++i) {
        const Mount& mount = m_mounts[i];
        // The namespace's root: made on nothing this table shows.
        if (mount.parentId == mount.id || !m_byId.contains(mount.parentId)) {
            if (m_root < 0 && mount.mountPoint == u"/")
                m_root = i;
            continue;
        }
        m_children[mount.parentId].append(i);
    }
}

const Mount* MountTree::ById(int id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? nullptr : &m_mounts[*it];
}

const Mount* MountTree::Of(const QString& clean) const
{
    if (!clean.startsWith(u'/'))
        return nullptr;
    if (m_root < 0)
        return ByTextOrder(clean);
    // Down from the root as a lookup goes: of the mounts made on this one,
    // the path first meets the one nearest the top; one made over the same
    // place later sits on it, and is met next.
    int at = m_root;
    for (int depth = 0; depth < m_mounts.size(); ++depth) {
        const auto children = m_children.constFind(m_mounts[at].id);
        if (children == m_children.cend())
            return &m_mounts[at];
        int next = -1;
        for (const int child : *children) {
            const QString& point = m_mounts[child].mountPoint;
            if (Holds(point, clean) && (next < 0 || point.size() <= m_mounts[next].mountPoint.size()))
                next = child;
        }
        if (next < 0)
            break;
        at = next;
    }
    return &m_mounts[at];
}

// For a table without ids: the longest mount point wins; of equal ones the
// later mount, which hides the other.
const Mount* MountTree::ByTextOrder(const QString& clean) const
{
    const Mount* best = nullptr;
    for (const Mount& mount : m_mounts)
        if (Holds(mount.mountPoint, clean) && (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    return best;
}

} // namespace Platform
