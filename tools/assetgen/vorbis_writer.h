// Ogg Vorbis encoding of interleaved stereo 44.1 kHz float samples with libvorbisenc (VBR).
// The stream's serial number and comments are fixed, so the same samples give the same bytes.
#pragma once

#include <string>
#include <vector>

namespace tools::assetgen {

// Writes to `path` through a temporary file renamed into place. Returns false, with the
// reason in *error, when encoding or writing fails; nothing is left at `path` then.
bool writeOggVorbis(const std::string& path, const std::vector<float>& interleaved, float quality,
                    const std::vector<std::string>& comments, std::string* error);

}  // namespace tools::assetgen
