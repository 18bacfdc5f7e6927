/*
 * Keeps the chain's rows as string lists and its pictures in a fixed list of kSlots slots, and
 * serves the rows through Qt's list-model protocol. Row edits are wrapped in the begin/end calls
 * so that views stay in step. Remove also drops the removed row's result slot and appends an empty
 * one, so the slot count stays kSlots. Each picture that is replaced or dropped goes to
 * ReleaseOffThread rather than being let go on the caller's thread.
 */
#include "effects/editor/effectchain.h"

#include "effects/editor/picturerelease.h"

int ChainStep::Value(int column) const
{
    // Leading number of the text, as the sliders write it ("-35"); anything
    // else counts as 0.
    const QString text = cells.value(column).trimmed();
    // Example: " -35x" trims to "-35x", end stops at 3, and "-35" gives -35. For "12.5", end stops
    // at 2, giving 12. "abc" or a lone "-" leaves a text that toInt reads as 0.
    int end = 0;
    if (end < text.size() && (text.at(end) == QLatin1Char('-') || text.at(end) == QLatin1Char('+')))
        ++end;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.left(end).toInt();
}

EffectChain::EffectChain(QObject* parent)
    : QAbstractListModel(parent)
{
    // All slots exist from the start, so SetPicture and Picture can index any slot below kSlots
    // without growing the list.
    pictureHistory.resize(kSlots);
}

EffectChain::~EffectChain()
{
    for (QImage& picture : pictureHistory)
        ReleaseOffThread(std::move(picture));
}

int EffectChain::Append(int type, const QString& name, const QStringList& startCells)
{
    if (IsFull())
        return -1;
    QStringList cells(kColumns);
    cells[0] = name;
    cells[1] = QString::number(type);
    // With kColumns 10, at most 8 start cells are taken (cells 2 to 9), and any beyond those are
    // dropped.
    for (int i = 0; i < startCells.size() && i + 2 < kColumns; ++i)
        cells[i + 2] = startCells.at(i);
    const int row = ListCount();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(cells);
    endInsertRows();
    return row;
}

void EffectChain::Remove(int row)
{
    if (row < 0 || row >= ListCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    // Slot row + 1 holds the removed row's result. takeAt shifts the later results down by one, so
    // they line up with their rows' new indices, and the append keeps the list at kSlots.
    ReleaseOffThread(pictureHistory.takeAt(row + 1));
    pictureHistory.append(QImage());
    endRemoveRows();
}

bool EffectChain::Move(int from, int to)
{
    const int n = ListCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return false;
    // Qt's destination is the index before which the row lands, counted in
    // the list as it was.
    const int destination = to > from ? to + 1 : to;
    if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination))
        return false;
    m_rows.move(from, to);
    endMoveRows();
    return true;
}

QString EffectChain::Cell(int row, int column) const
{
    return m_rows.value(row).value(column);
}

void EffectChain::SetCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= ListCount() || column < 0 || column >= kColumns)
        return;
    m_rows[row][column] = text;
    // Only cells 0 and 1 reach a view (the name as DisplayRole, the type as TypeRole), so
    // parameter edits notify nothing.
    if (column == 0 || column == 1) {
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i);
    }
}

int EffectChain::Type(int row) const
{
    return Step(row).Value(1);
}

ChainStep EffectChain::Step(int row) const
{
    ChainStep step;
    step.cells = m_rows.value(row);
    step.type = 0;
    step.type = step.Value(1);
    return step;
}

// A negative from starts at row 0; a from past the end gives an empty list.
QList<ChainStep> EffectChain::Steps(int from) const
{
    QList<ChainStep> steps;
    for (int row = qMax(0, from); row < ListCount(); ++row)
        steps.append(Step(row));
    return steps;
}

void EffectChain::SetPicture(int slot, const QImage& picture)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // The old picture is moved out first, so its last hold, if this is it, is let go on the
    // release thread.
    QImage old = std::move(pictureHistory[slot]);
    pictureHistory[slot] = picture;
    ReleaseOffThread(std::move(old));
}

int EffectChain::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ListCount();
}

QVariant EffectChain::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= ListCount())
        return {};
    if (role == Qt::DisplayRole)
        return Cell(index.row(), 0);
    if (role == TypeRole)
        return Type(index.row());
    return {};
}

Qt::ItemFlags EffectChain::flags(const QModelIndex& index) const
{
    // Rows are dragged within the list only; a drop lands between rows.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

bool EffectChain::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                           const QModelIndex& destinationParent, int destinationChild)
{
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1)
        return false;
    // Turns Qt's destination, counted in the old list, back into the final index that Move takes.
    // For example, source 1 with destinationChild 4 gives to 3.
    const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
    return Move(sourceRow, to);
}
