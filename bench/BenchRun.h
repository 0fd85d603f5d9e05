#pragma once

namespace kel::bench {

// Measures raw UDP and TPackUdp on loopback and prints the figures, `repeat`
// times over (each run measures its own raw baseline), then the range of
// the ratios when there was more than one run; returns the process exit
// code. Round trips are taken as raw/reliable pairs, interleaved, and the
// ratio is formed pair by pair (its median and p10..p90 are printed), so
// that the processor's changing idle state cannot favour either side.
int RunBench(bool plain, int repeat = 1);

} // namespace kel::bench
