#pragma once
// Whether a listed item is still there, asked off the window's thread. The
// list's rows come from a listing made a moment ago; a click checks the item
// again before it is shown, and on a share or disk that stopped answering
// that check would hold the window. Here it holds only a thread of its own:
// an answer that comes at once is acted on at once, a late one when it comes
// (unless a newer request replaced it), and one that never comes holds
// nothing else. One look at a time per path, however often it is asked.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ItemLook : public QObject {
    Q_OBJECT
public:
    struct Answer {
        bool there = false;   // the name is there (a link counts, whatever it points to)
        bool reached = false; // and what it names is reached (links followed)
        bool folder = false;  // a folder, links followed
    };

    explicit ItemLook(QObject* parent = nullptr);
    ~ItemLook() override;

    // Calls `then` with the answer, before Ask returns when the file system
    // answers within a few milliseconds, else on this object's thread when
    // it answers, unless Ask or Forget came again in between.
    void Ask(const QString& path, std::function<void(const Answer&)> then);
    // Drops the request waiting for its answer.
    void Forget();
    // A request waits for its answer.
    bool Waiting() const { return static_cast<bool>(m_pending); }

Q_SIGNALS:
    // The name and path of the item a request waits for, once it did not
    // answer at once; empty when the request was answered or dropped.
    // Whether its medium is what it waits for is the listener's to ask.
    void waitingFor(const QString& name, const QString& path);

public:
    // The answer when its medium gives it within a few milliseconds of its
    // own time, nothing when the medium gave nothing for that long (the look
    // goes on apart). A look waiting for a processor on a busy machine, or
    // sleeping while the kernel says no call on its medium goes unanswered,
    // is waited for (a few seconds at most): that is not its medium's time.
    static std::optional<Answer> Within(const QString& path);
    // The look itself, on the calling thread.
    static Answer LookNow(const QString& path);
    // Called with the path on the look's thread before every look (a test
    // holds that thread apart from its medium); empty: none.
    static void SetLookHookForTest(std::function<void(const QString& path)> hook);

private:
    void Settle();

    struct Shared;
    void Answered(const QString& path, const Answer& answer);

    std::shared_ptr<Shared> m_shared;
    QString m_pendingPath;
    std::function<void(const Answer&)> m_pending;
    bool m_waiting = false;  // waitingFor said a name
};
