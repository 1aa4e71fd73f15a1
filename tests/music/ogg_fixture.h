// Small Ogg Vorbis streams made in the test itself (libvorbisenc), the reference decode of them,
// and placing them where openAssetFile looks ("data/" + name under the working directory).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ogg_fixture {

// Interleaved 16-bit stereo at 44100 Hz: second k holds a sine of 300 + 50·k Hz, so a position in
// the piece can be told by its pitch; amplitude 0.5.
std::vector<std::int16_t> steppedTone(int seconds);

// Encodes interleaved 16-bit PCM (channels 1 or 2, 44100 Hz). Deterministic.
std::vector<std::uint8_t> encode(const std::vector<std::int16_t>& pcm, int channels);

// Everything vorbisfile decodes from the stream, as the player asks for it (16-bit signed
// little-endian), as bytes.
std::vector<std::uint8_t> decodeAll(const std::vector<std::uint8_t>& ogg);

// Writes data/<name>, making data/ when needed.
void writeAsset(const std::string& name, const std::vector<std::uint8_t>& bytes);
void removeAsset(const std::string& name);

// steppedTone(seconds) encoded, cached as a file in the working directory so the test processes
// share one encoding.
const std::vector<std::uint8_t>& toneOgg(int seconds);

// Byte offsets of the "OggS" pages.
std::vector<std::size_t> pageOffsets(const std::vector<std::uint8_t>& ogg);

}  // namespace ogg_fixture
