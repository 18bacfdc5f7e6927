#pragma once
// The program's two common ways of talking to the user: a caution alert that
// reports a failure, and a two-button question before a destructive action.
// Each belongs to the window it is about (`owner`), or to no window at all
// in the forms without one. GUI thread only.
#include <QString>

class QWidget;

namespace VaroGlobals {

// Beeps, then shows a modal caution alert with its default button alone.
void AlertWarning(QWidget* owner, const QString& message, const QString& explanation);
void AlertWarning(const QString& message, const QString& explanation);

// Beeps, then asks. kind 1: "Delete" / "Cancel"; kind 2: "Clear Cache" /
// "Cancel"; any other kind: the action button alone. Returns 1 for the action
// button, 2 for Cancel, 0 for anything else.
int AlertChoice(QWidget* owner, const QString& message, const QString& explanation, int kind);
int AlertChoice(const QString& message, const QString& explanation, int kind);

} // namespace VaroGlobals
