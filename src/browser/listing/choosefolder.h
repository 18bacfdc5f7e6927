#pragma once
// The choose-folder dialog of the file commands, with a hook through which
// tests choose (or cancel) instead of a modal dialog on screen.
#include <QString>
#include <functional>

class QWidget;

struct ChooseFolderRequest {
    QString title;
    QString prompt;
    QString actionCaption;
    QString cancelCaption;
    QString startFolder;
};

// The chosen folder's path, or an empty text when the user cancelled.
QString ChooseFolder(const ChooseFolderRequest& request, QWidget* parent);

using ChooseFolderHook = std::function<QString(const ChooseFolderRequest&)>;
void SetChooseFolderHook(ChooseFolderHook hook); // empty: the real dialog
