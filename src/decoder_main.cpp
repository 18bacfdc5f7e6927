// The program's decoder process: started by the program itself (never by a
// user) to decode pictures with readers that must not run inside it.
#include "media/view/decoderchild.h"

int main(int argc, char* argv[])
{
    return DecoderChild::Serve(argc, argv);
}
