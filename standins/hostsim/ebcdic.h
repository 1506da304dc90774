#pragma once
// The host's code page for the 3270 data stream: the printable ASCII
// characters and blank.  Anything else is shown as a blank.

namespace hostsim {

unsigned char ToEbcdic(char ascii);
char FromEbcdic(unsigned char ebcdic);

// 3270 buffer addresses: 12-bit addresses sent as two bytes of the 6-bit
// code, 14-bit ones as two plain bytes.
void EncodeAddress(int address, unsigned char out[2]);
int DecodeAddress(unsigned char high, unsigned char low);

} // namespace hostsim
