#pragma once
// The chain of the image effects window: one row per step, in the order the
// steps apply, and the picture after each step. The window's list shows this
// model; the renderer reads snapshots of it and hands pictures back.
//
// A row keeps its cells as the window's list declares them: cell 0 the
// effect's name, cell 1 its type as decimal text, cells 2 to 6 its parameters
// as decimal integer texts (empty counts as 0), cells 7 to 9 unused.
// pictureHistory[0] is the source picture and pictureHistory[i + 1] the
// result of row i, so pictureHistory[ListCount()] is the final picture.
#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QStringList>

// What one step needs to be rendered: its type and its cells.
struct ChainStep {
    int type = 0;
    QStringList cells;

    // The cell's text as a number; empty or not a number gives 0.
    int Value(int column) const;
};

class EffectChain : public QAbstractListModel {
    Q_OBJECT
public:
    // 256 picture slots: the source and the results of at most 255 steps.
    static constexpr int kSlots = 256;
    static constexpr int kMaxSteps = kSlots - 1;
    static constexpr int kColumns = 10;

    enum Roles { TypeRole = Qt::UserRole + 1 };
    // A row dragged within the list carries its index in this format.
    static constexpr char kRowFormat[] = "application/x-varolune-effect-row";

    explicit EffectChain(QObject* parent = nullptr);
    // Its pictures go on the release thread, where this is their last hold.
    ~EffectChain() override;

    int ListCount() const { return int(m_rows.size()); }
    bool IsFull() const { return ListCount() >= kMaxSteps; }

    // Appends a row and returns its index, or -1 when the chain is full.
    // startCells fills cells 2 onwards.
    int Append(int type, const QString& name, const QStringList& startCells = {});
    // Removes the row and the slot of its result: the rows after it keep
    // their (now stale) pictures until they are rendered again.
    void Remove(int row);
    // Moves a row so that it ends at index `to`; the pictures stay where they
    // are, since they belong to the old order until rendered again.
    bool Move(int from, int to);

    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    int Type(int row) const;
    ChainStep Step(int row) const;
    QList<ChainStep> Steps(int from) const;

    // Slot 0 is the source; slot ListCount() the final picture.
    QImage Picture(int slot) const { return pictureHistory.value(slot); }
    void SetPicture(int slot, const QImage& picture);
    QImage Final() const { return Picture(ListCount()); }

    QList<QImage> pictureHistory;

    // The list model: one row per step, its name shown.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {QString::fromLatin1(kRowFormat)}; }
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

private:
    QList<QStringList> m_rows;
};
