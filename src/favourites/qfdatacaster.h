#pragma once
// The message caster: windows that change what the main window shows (the
// favourite and category dialogs, the preferences) send a coded message here
// instead of touching the main window's lists. Delivery is synchronous, in
// registration order; a receiver added during a delivery gets that message too.
#include <QVariantList>

class QFDataReceiver {
public:
    virtual ~QFDataReceiver() = default;
    virtual void QFDataReceive(int code, const QVariantList& data) = 0;
};

namespace QFDataCaster {

void AddListener(QFDataReceiver* receiver);
void RemoveListener(QFDataReceiver* receiver);
void Send(int code, const QVariantList& data);

} // namespace QFDataCaster
