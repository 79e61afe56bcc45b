// Three-band level analyser: bass, mids and treble of an interleaved float stream,
// each band a Butterworth high-pass followed by a Butterworth low-pass.
#pragma once

namespace visuals
{

// One second-order section in transposed direct form II; coefficients are divided by a0.
struct Biquad
{
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double z1 = 0.0;
  double z2 = 0.0;
};

class Bands
{
public:
  // Clamps the stream parameters, designs all six sections and starts filters and levels from zero.
  void reset(int channels, int sampleRate);

  // Filters one block of interleaved values and moves bandLevels. Incomplete trailing frames
  // are ignored; a null block or one shorter than a frame changes nothing.
  void process(const float* samples, unsigned long long count);

  Biquad highPass[3];       // 40, 250, 4000 Hz
  Biquad lowPass[3];        // 250, 4000, 16000 Hz
  float bandLevels[3] = {}; // bass, mids, treble, each 0..1
  int channels = 2;
  int sampleRate = 44100;
};

} // namespace visuals
