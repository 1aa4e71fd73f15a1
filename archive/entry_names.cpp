// Case- and separator-blind name comparison: TOLVANE.JPG finds tolvane.jpg, and dir/x.png
// finds DIR\x.png and dir_x.png.
#include "archive/entry_names.h"

namespace {

inline unsigned char fold(unsigned char c) {
    if (c == '\\' || c == '/') return '_';
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    return c;
}

}  // namespace

bool entryNamesEqual(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = fold(static_cast<unsigned char>(*a));
        if (x != fold(static_cast<unsigned char>(*b))) return false;
        if (x == 0) return true;
    }
}
