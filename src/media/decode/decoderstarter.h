#pragma once
// The decoders' starter: the program's decoder process as the program starts
// it. It loads the readers once and is confined as a decoder is, but it is
// given no file, ever: asked for a decoder, it makes a copy of itself that
// is the program's child, with the socket the program sent, its own filter
// and one file to decode. A decoder that a file took over so goes with that
// file; the next file gets a copy that has seen none, at the cost of a fork
// rather than of loading the readers again.
namespace DecoderStarter {

// The starter's main, after its descriptors are closed and Qt's application
// is made: serves its socket until the program closes it.
int Run(int argc, char* argv[]);

} // namespace DecoderStarter
