// Entry-name matching and the packed-data input of the reader, exposed for tests.
#pragma once

// Names match byte for byte after '/' and '\' become '_' and a-z become A-Z.
bool entryNamesEqual(const char* a, const char* b);

// Reads up to `count` bytes of the current entry's packed data into `destination`, limited
// to what is left of it and deciphered when the entry is encrypted. Decryption works on
// whole 16-byte blocks within `count`. Returns the number read; 0 when no archive is open.
int readPacked(unsigned char* destination, int count);
