#include "platform/alerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>

namespace Platform {
namespace {
AlertHook& Hook()
{
    static AlertHook hook;
    return hook;
}
std::atomic<int> g_beeps{0};

int Ask(const AlertRecord& record)
{
    return Hook() ? Hook()(record) : -1;
}
} // namespace

void SetAlertHook(AlertHook hook) { Hook() = std::move(hook); }
bool HasAlertHook() { return bool(Hook()); }

void Beep()
{
    ++g_beeps;
    if (!HasAlertHook())
        QApplication::beep();
}

int BeepCount() { return g_beeps.load(); }

void ShowCaution(const QString& message, const QString& explanation)
{
    AlertRecord record{AlertRecord::Caution, message, explanation, {QStringLiteral("OK")}};
    if (HasAlertHook()) {
        Ask(record);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setInformativeText(explanation);
    box.exec();
}

int ShowChoice(const QString& message, const QString& explanation,
               const QString& actionCaption, const QString& cancelCaption)
{
    AlertRecord record{AlertRecord::Choice, message, explanation, {actionCaption}};
    if (!cancelCaption.isEmpty())
        record.buttons << cancelCaption;
    if (HasAlertHook()) {
        const int answer = Ask(record);
        if (answer == 0)
            return 1;
        if (answer == 1 && !cancelCaption.isEmpty())
            return 2;
        return 0;
    }
    QMessageBox box(cancelCaption.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Warning,
                    QString(), message, QMessageBox::NoButton, QApplication::activeWindow());
    box.setInformativeText(explanation);
    QPushButton* action = box.addButton(actionCaption, QMessageBox::AcceptRole);
    QPushButton* cancel = cancelCaption.isEmpty()
        ? nullptr : box.addButton(cancelCaption, QMessageBox::RejectRole);
    box.setDefaultButton(action);
    if (cancel)
        box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == action)
        return 1;
    if (cancel && box.clickedButton() == cancel)
        return 2;
    return 0;
}

int ShowSaveQuestion(const QString& message, const QString& explanation,
                     const QString& saveCaption, const QString& dontSaveCaption)
{
    AlertRecord record{AlertRecord::Choice, message, explanation,
                       {saveCaption, dontSaveCaption, QStringLiteral("Cancel")}};
    if (HasAlertHook()) {
        const int answer = Ask(record);
        return answer >= 0 && answer <= 2 ? answer + 1 : 0;
    }
    QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setInformativeText(explanation);
    QPushButton* save = box.addButton(saveCaption, QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(dontSaveCaption, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return 1;
    if (box.clickedButton() == dontSave)
        return 2;
    return box.clickedButton() == cancel ? 3 : 0;
}

void ShowMessage(const QString& text)
{
    AlertRecord record{AlertRecord::Message, text, QString(), {QStringLiteral("OK")}};
    if (HasAlertHook()) {
        Ask(record);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

} // namespace Platform
