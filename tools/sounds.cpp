// Additive synthesis of the game's sounds. Every sound is faded in and out,
// so it starts and ends on silence without a click, and scaled to a peak
// just under full scale.
#include "sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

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
  // "Uh-uh": two short buzzing notes a fourth apart, falling, each sagging a
  // little in pitch. The buzz is a reed's row of harmonics, the higher ones
  // dying first; all of it lies where small speakers play, above 300 Hz.
  struct Note {
    double freq, start, length, decay;
  };
  constexpr Note notes[] = {{466.2, 0.0, 0.068, 0.05},
                            {349.2, 0.074, 0.086, 0.06}};
  constexpr double sag = 0.04;      // the share each note's pitch falls
  constexpr double sag_time = 0.05; // how fast it falls
  constexpr double top_partial = 3800;
  constexpr double release = 0.008; // each note ends on its own
  std::vector<double> s(frames(refusal_length));
  for (const Note &note : notes) {
    double phase = 0;
    const int first = frames(note.start);
    const int count = frames(note.length);
    for (int j = 0; j < count && first + j < int(s.size()); ++j) {
      const double u = double(j) / sample_rate;
      const double freq = note.freq * (1 - sag * (1 - std::exp(-u / sag_time)));
      phase += 2 * pi * freq / sample_rate;
      double buzz = 0;
      for (int k = 1; k * note.freq < top_partial; ++k)
        buzz += std::sin(k * phase) / std::pow(k, 1.1) *
                std::exp(-u * (k - 1) / (note.decay * 4));
      const double left = note.length - u;
      const double end = left < release ? left / release : 1.0;
      s[first + j] += buzz * struck(u, 0.004, note.decay) * end * end;
    }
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
