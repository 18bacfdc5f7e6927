#include "app/filetypes.h"
#include "app/varoapp.h"
#include "platform/quit.h"

int main(int argc, char* argv[])
{
    FileTypes::Setup();
    VaroApp app(argc, argv);
    app.Event_Open();
    // A quit asked during start-up would be lost once the loop runs.
    if (Platform::QuitRequested())
        return Platform::QuitStatus();
    const int status = app.exec();
    return Platform::QuitRequested() ? Platform::QuitStatus() : status;
}
