// The password the archive "data.dat" is read with.
//
// Set once at build time (CMake cache variable DEMO_DATA_PASSWORD, default "plimsorvat", the same
// one the packer uses); when the environment variable DEMO_DATA_PASSWORD is set, its value wins,
// so an archive packed with another password can be read without rebuilding. An empty value means
// the archive's entries are read without decryption.
#pragma once

// The password in force; the text lives for the whole process.
const char* dataPassword();
