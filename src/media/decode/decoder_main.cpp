// The program's decoder process: started by the program itself (never by a
// user) to decode pictures with readers that must not run inside it. It is
// the decoders' starter: each picture is decoded in a copy of it of its own.
#include "media/decode/decoderconfine.h"
#include "media/decode/decoderstarter.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    DecoderConfine::CloseInherited();
    // The readers' plug-ins are looked up once, for every decoder to come.
    QCoreApplication app(argc, argv);
    return DecoderStarter::Run(argc, argv);
}
