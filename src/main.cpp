/*
 * Hands the command-line arguments to RunProgram and does nothing else.
 */
#include "programrun.h"

int main(int argc, char* argv[])
{
    RunProgram(argc, argv);
}
