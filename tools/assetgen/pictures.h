// The demo's pictures, each painted by its own file. All are pure functions of nothing: the
// same picture every time.
#pragma once

#include <string>

#include "tools/assetgen/image.h"

namespace tools::assetgen {

Image paintMountainDawn();  // "tolvane.jpg": ridges fading into mist under a dawn sky, 640×480
Image paintSeaSunset();     // "tolvane2.jpg": a sun setting over open water, 640×480
Image paintStillLife();     // "tolvane3.jpg": ray-marched glossy forms on sand, 640×480
Image paintNebula();        // "tolvane4.jpg": a nebula of warped gas and stars, 640×480
Image paintGlowFrame();     // "glowie.jpg": a soft glowing square frame on black, 256×256
Image paintCracks();        // "crack.jpg": cracked plaster, 512×512
// Text needs a font; these return false with *error when FreeType or the font fails.
bool paintTitleCard(Image* out, std::string* error);  // "noe_kult.png": 640×480 RGB
bool paintLogo(Image* out, std::string* error);       // "tolvanelogo.png": 512×256 RGBA
// The application icon: the title card whole, centred in a size×size RGBA square.
bool paintIcon(int size, Image* out, std::string* error);

}  // namespace tools::assetgen
