#include "app/filetypes.h"
#include "app/varoapp.h"
#include "platform/filesizesignal.h"
#include "platform/mediacomponents.h"
#include "platform/quit.h"

int main(int argc, char* argv[])
{
    Platform::IgnoreFileSizeSignal();
    // The plug-in registry is built (on a first start) while the rest starts.
    Platform::StartMediaSetUp();
    FileTypes::Setup();
    VaroApp app(argc, argv);
    app.Event_Open();
    // A quit asked during start-up would be lost once the loop runs.
    if (Platform::QuitRequested())
        return Platform::QuitStatus();
    const int status = app.exec();
    return Platform::QuitRequested() ? Platform::QuitStatus() : status;
}
