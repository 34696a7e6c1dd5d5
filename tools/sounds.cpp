// Additive synthesis of the game's sounds. Every sound is faded in and out,
// so it starts and ends on silence without a click, and scaled to a peak
// just under full scale.
#include "sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sound {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double peak = 0.89; // about -1 dB of full scale
constexpr double fade_in = 0.004;

constexpr double removal_length = 0.25;
constexpr double removal_fade_out = 0.05;
constexpr double refusal_length = 0.16;
constexpr double refusal_fade_out = 0.035;

int frames(double seconds) {
  return static_cast<int>(std::lround(seconds * sample_rate));
}

// A struck tone: a quick attack, smooth at both ends so it makes no click
// of its own, then an exponential ring-down.
double struck(double t, double attack, double decay) {
  if (t < 0)
    return 0;
  const double rise = t < attack ? std::sin(pi / 2 * t / attack) : 1.0;
  return rise * rise * std::exp(-t / decay);
}

// Raised-cosine fades at both ends, then the peak brought to `peak`.
std::vector<float> finished(std::vector<double> s, double fade_out) {
  const int in = frames(fade_in);
  const int out = frames(fade_out);
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < in; ++i)
    s[i] *= 0.5 - 0.5 * std::cos(pi * i / in);
  for (int i = 0; i < out; ++i)
    s[n - 1 - i] *= 0.5 - 0.5 * std::cos(pi * i / out);
  double top = 0;
  for (double v : s)
    top = std::max(top, std::abs(v));
  std::vector<float> result;
  result.reserve(s.size());
  for (double v : s)
    // cppcheck-suppress useStlAlgorithm
    result.push_back(static_cast<float>(v * peak / top));
  return result;
}

// A fixed-seed generator, so the noise in a sound is the same every run.
class Noise {
  std::uint32_t state = 0x5eed1234u;

public:
  double next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1u << 24) * 2 - 1;
  }
};

} // namespace

std::vector<float> removal() {
  // E6 then B6, a rising fifth: the second note rings in as the pop fades.
  constexpr double first_note = 1318.5;
  constexpr double second_note = 1975.5;
  constexpr double second_at = 0.045;
  constexpr double pop_from = 500, pop_to = 1100, pop_glide = 0.03;
  std::vector<double> s(frames(removal_length));
  double pop_phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = double(i) / sample_rate;
    const double pop_freq =
        pop_to + (pop_from - pop_to) * std::exp(-t / pop_glide);
    pop_phase += 2 * pi * pop_freq / sample_rate;
    const double pop = 0.55 * std::sin(pop_phase) * struck(t, 0.002, 0.022);
    auto chime = [t](double freq, double start) {
      const double u = t - start;
      const double ring = struck(u, 0.003, 0.075);
      // A bell's partials: the fundamental, its octave and a faint,
      // slightly sharp twelfth for the shimmer.
      return ring *
             (std::sin(2 * pi * freq * u) +
              0.3 * std::sin(2 * pi * 2 * freq * u) * std::exp(-u / 0.04) +
              0.12 * std::sin(2 * pi * 3.01 * freq * u) * std::exp(-u / 0.025));
    };
    s[i] = pop + 0.6 * chime(first_note, 0.0) +
           0.5 * chime(second_note, second_at);
  }
  return finished(s, removal_fade_out);
}

std::vector<float> refusal() {
  // A low body that sags in pitch, a reedy buzz and a dull knock of noise at
  // the strike.
  constexpr double body_from = 150, body_to = 82, body_glide = 0.05;
  constexpr double buzz_freq = 98;
  std::vector<double> s(frames(refusal_length));
  Noise noise;
  double body_phase = 0;
  double knock = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = double(i) / sample_rate;
    const double freq =
        body_to + (body_from - body_to) * std::exp(-t / body_glide);
    body_phase += 2 * pi * freq / sample_rate;
    const double body = std::sin(body_phase) * struck(t, 0.003, 0.06);
    const double buzz = std::tanh(3 * std::sin(2 * pi * buzz_freq * t)) * 0.3 *
                        struck(t, 0.004, 0.04);
    // A one-pole low-pass keeps only the thump of the noise.
    knock += 0.08 * (noise.next() - knock);
    const double thump = 2.5 * knock * struck(t, 0.001, 0.012);
    s[i] = body + buzz + thump;
  }
  return finished(s, refusal_fade_out);
}

bool write_wav(const std::string &path, const std::vector<float> &samples) {
  SF_INFO info = {};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    return false;
  std::vector<short> pcm;
  pcm.reserve(samples.size());
  for (float v : samples)
    // cppcheck-suppress useStlAlgorithm
    pcm.push_back(static_cast<short>(std::lround(v * 32767.0f)));
  const sf_count_t written =
      sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  return sf_close(file) == 0 && written == sf_count_t(pcm.size());
}

} // namespace sound
