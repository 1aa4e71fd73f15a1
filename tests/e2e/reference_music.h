// The demo's music decoded straight from its file with vorbisfile: what the sound device and the
// capture must reproduce, sample for sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interleaved 16-bit samples; empty when the file cannot be opened.
std::vector<std::int16_t> decodeReferenceMusic(const std::string& path);
