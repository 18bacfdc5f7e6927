#include "favourites/qfdatacaster.h"

#include <QList>

namespace QFDataCaster {
namespace {
QList<QFDataReceiver*>& Listeners()
{
    static QList<QFDataReceiver*> listeners;
    return listeners;
}
} // namespace

void AddListener(QFDataReceiver* receiver)
{
    if (receiver && !Listeners().contains(receiver))
        Listeners().append(receiver);
}

void RemoveListener(QFDataReceiver* receiver)
{
    const qsizetype at = Listeners().lastIndexOf(receiver);
    if (at >= 0)
        Listeners().removeAt(at);
}

void Send(int code, const QVariantList& data)
{
    // The count is read again before each delivery: a receiver registered
    // while a message is delivered receives it as well.
    for (qsizetype i = 0; i < Listeners().size(); ++i)
        Listeners().at(i)->QFDataReceive(code, data);
}

} // namespace QFDataCaster
