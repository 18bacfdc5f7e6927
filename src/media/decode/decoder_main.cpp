// The program's decoder process: started by the program itself (never by a
// user) to decode pictures with readers that must not run inside it.
#include "media/decode/decoderchild.h"
#include "media/decode/decoderconfine.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    DecoderConfine::CloseInherited();
    // The readers' plug-ins are looked up once for the process's life.
    QCoreApplication app(argc, argv);
    // Confined before the first picture is read.
    DecoderConfine::Confine();
    return DecoderChild::Serve(argc, argv);
}
