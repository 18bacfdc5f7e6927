// The message caster: registration once per object, delivery in order of
// registration, and receivers that come or go while a message is delivered.
#include "favourites/qfdatacaster.h"
#include "testutils/testmain.h"

#include <functional>

namespace {

struct Receiver : QFDataReceiver {
    QString name;
    QStringList* log;
    std::function<void()> during;
    Receiver(const QString& n, QStringList* l) : name(n), log(l) {}
    ~Receiver() override { QFDataCaster::RemoveListener(this); }
    void QFDataReceive(int code, const QVariantList& data) override
    {
        *log << name + ':' + QString::number(code) + ':' + data.value(0).toString();
        if (during)
            during();
    }
};

} // namespace

class TestQFDataCaster : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deliversOnceToEachInOrder()
    {
        QStringList log;
        Receiver a("a", &log), b("b", &log);
        QFDataCaster::AddListener(&a);
        QFDataCaster::AddListener(&b);
        QFDataCaster::AddListener(&a);
        QFDataCaster::RemoveListener(nullptr);
        QFDataCaster::Send(999, {"x"});
        QCOMPARE(log, (QStringList{"a:999:x", "b:999:x"}));
        QFDataCaster::RemoveListener(&a);
        QFDataCaster::RemoveListener(&a);
        log.clear();
        QFDataCaster::Send(301, {1, 0, 0});
        QCOMPARE(log, QStringList{"b:301:1"});
    }

    void sendingWithNoReceiverDoesNothing()
    {
        QFDataCaster::Send(210, {"favorites/cat[1]", "X"});
    }

    void receiversJoiningOrLeavingDuringADelivery()
    {
        QStringList log;
        Receiver a("a", &log), b("b", &log), c("c", &log), late("late", &log);
        // A receiver added while a message is delivered gets it too.
        a.during = [&] { QFDataCaster::AddListener(&late); };
        QFDataCaster::AddListener(&a);
        QFDataCaster::AddListener(&b);
        QFDataCaster::Send(1, {});
        QCOMPARE(log, (QStringList{"a:1:", "b:1:", "late:1:"}));
        // One that leaves during its own delivery: the one moving into its
        // place misses that message, the rest get it.
        a.during = [&] { QFDataCaster::RemoveListener(&a); };
        QFDataCaster::AddListener(&c);
        log.clear();
        QFDataCaster::Send(2, {});
        QCOMPARE(log, (QStringList{"a:2:", "late:2:", "c:2:"}));
    }
};

VARO_TEST_GUILESS_MAIN(TestQFDataCaster)
#include "test_qfdatacaster.moc"
