// The game's two sounds, synthesised, and their writing as 16-bit mono WAV.
#ifndef VESKARO_TOOLS_SOUNDS_H
#define VESKARO_TOOLS_SOUNDS_H

#include <string>
#include <vector>

namespace sound {

constexpr int sample_rate = 44100;

// A bright two-note chime over a quick pop, for a removed group.
std::vector<float> removal();
// A short, low, falling two-note buzz, for a refused lone gem.
std::vector<float> refusal();

// Writes the samples (-1..1) as 16-bit PCM; false when the file cannot be
// written.
bool write_wav(const std::string &path, const std::vector<float> &samples);

} // namespace sound

#endif
