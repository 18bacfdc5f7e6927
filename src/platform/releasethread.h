#pragma once
// Letting go of a long list's rows or of a finished thumbnail pass frees
// thousands of pictures and strings: tens of milliseconds that the window
// would stand still for. What is handed here is dropped on a thread of its
// own instead; holders that remain (a worker still running) drop it there.
// Only what may be freed off the GUI thread comes here (QImage, QString,
// QByteArray; never a QPixmap or a QObject).
#include <memory>

void DropOnReleaseThread(std::shared_ptr<void> held);
