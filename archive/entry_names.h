// Entry-name matching of the reader, exposed for tests.
#pragma once

// Names match byte for byte after '/' and '\' become '_' and a-z become A-Z.
bool entryNamesEqual(const char* a, const char* b);
