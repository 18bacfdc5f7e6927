#include "favourites/qfdatacaster.h"

#include <QList>

namespace QFDataCaster {
namespace {
QList<QFDataReceiver*>& dataListeners()
{
    static QList<QFDataReceiver*> listeners;
    return listeners;
}
} // namespace

void AddListener(QFDataReceiver* receiver)
{
    if (receiver && !dataListeners().contains(receiver))
        dataListeners().append(receiver);
}

void RemoveListener(QFDataReceiver* receiver)
{
    const qsizetype at = dataListeners().lastIndexOf(receiver);
    if (at >= 0)
        dataListeners().removeAt(at);
}

void Send(int code, const QVariantList& data)
{
    // The count is read again before each delivery: a receiver registered
    // while a message is delivered receives it as well.
    for (qsizetype i = 0; i < dataListeners().size(); ++i)
        dataListeners().at(i)->QFDataReceive(code, data);
}

} // namespace QFDataCaster
