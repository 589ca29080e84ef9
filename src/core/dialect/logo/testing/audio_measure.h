#pragma once
// Test support for sounds: a sine as WAV bytes, and measures of rendered samples: the strongest
// frequency (an FFT peak refined by parabolic interpolation) and the span above a threshold.

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace gq::logo::testsupport {

// 16-bit mono PCM of a sine at half scale.
inline std::vector<uint8_t> SineWav(double freq, double seconds, int rate) {
  const auto frames = static_cast<uint32_t>(seconds * rate);
  std::vector<uint8_t> d;
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    d.insert(d.end(), b, b + n);
  };
  auto u32 = [&](uint32_t v) { put(&v, 4); };
  auto u16 = [&](uint16_t v) { put(&v, 2); };
  put("RIFF", 4);
  u32(36 + frames * 2);
  put("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  put("data", 4);
  u32(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(
        16000 * std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / rate));
    put(&s, 2);
  }
  return d;
}

inline void FFT(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// The strongest frequency of the samples in Hz (the largest power-of-two window from the start).
inline double PeakFrequency(const std::vector<float>& s, int rate) {
  size_t n = 1;
  while (n * 2 <= s.size()) n *= 2;
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
    a[i] = s[i] * hann;
  }
  FFT(a);
  size_t best = 1;
  for (size_t k = 1; k < n / 2; ++k) {
    if (std::abs(a[k]) > std::abs(a[best])) best = k;
  }
  const double l = std::log(std::abs(a[best - 1]) + 1e-12), c = std::log(std::abs(a[best])),
               r = std::log(std::abs(a[best + 1]) + 1e-12);
  const double shift = 0.5 * (l - r) / (l - 2 * c + r);
  return (static_cast<double>(best) + shift) * rate / static_cast<double>(n);
}

// First and one past the last index whose magnitude exceeds the threshold; {0, 0} for none.
inline std::pair<size_t, size_t> ActiveSpan(const std::vector<float>& s, float threshold) {
  size_t first = s.size(), last = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) > threshold) {
      if (first == s.size()) first = i;
      last = i + 1;
    }
  }
  if (first == s.size()) return {0, 0};
  return {first, last};
}

// The frequency from the rising zero crossings between the first and the last one, each placed
// between its two samples; over a long window this tells apart pitches a fraction of a hertz apart.
// 0 with fewer than two crossings.
inline double CrossingFrequency(const std::vector<float>& s, int rate) {
  double first = -1, last = -1;
  int64_t count = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = at;
      last = at;
      ++count;
    }
  }
  if (count < 2 || last <= first) return 0;
  return static_cast<double>(count - 1) * rate / (last - first);
}

}  // namespace gq::logo::testsupport
