#include "instruments/synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qd {

const LocalPlugin kInstrumentPlugins[kInstrumentPluginCount] = {
    {"local.dazar", "Dazar Pluck", "Dorv", "NPN", kPluginInstrument, -1},
    {"local.class", "Class Saw", "Dorv", "CLS", kPluginInstrument, -1},
    {"local.mellow", "Mellow Keys", "Dorv", "MLW", kPluginInstrument, -1},
    {"local.studio", "Studio Instruments", "Dorv", "STD", kPluginInstrument, -1},
};

const char* const kSynthProgramsDazar[10] = {
    "Pluck",       "Birds Chirp Pad", "Ambience Pad", "Soft Bells",   "Warm Keys",
    "Mellotron Pad", "FM Electric Piano", "Soft Organ", "Cozy Sub Pad", "Slow Tide",
};
const char* const kSynthProgramsClass[8] = {
    "Saw Lead", "Orchestra Drums", "Orchestra Kit", "Brass", "Strings", "Dark Bass", "Bandlimited PWM", "Wide Analog Pad",
};
const char* const kSynthProgramsMellow[3] = {"Felt Piano", "Velvet EP", "Round Bass"};
const char* const kSynthProgramsStudio[6] = {
    "Concert Piano", "Nylon Guitar", "Steel Guitar", "Cloud Pad", "Warm Pad", "Studio Drum Kit",
};
const char* const kSynthBankNames[4] = {"Dazar", "Class", "Mellow", "Studio"};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr int kProgramCounts[4] = {10, 8, 3, 6};
const char* const* const kProgramNames[4] = {kSynthProgramsDazar, kSynthProgramsClass, kSynthProgramsMellow,
                                             kSynthProgramsStudio};

inline double frac(double x) { return x - std::floor(x); }

// c / sr, folded to a constant at the engine's rate (the same value, without a
// division every sample).
inline double perSample(double c, int sr) { return sr == 44100 ? c / 44100.0 : c / sr; }

// sin for the oscillators, inlined into the recipes and several times cheaper
// than std::sin, without a branch: the phase is reduced by whole half turns to
// r in [-pi/2, pi/2] (in two parts, the product with the 32-bit high part of pi
// being exact below 2^21 half turns), sin(r) is summed as its Taylor series up
// to r^15 (error below 1e-11; the powers paired so that fewer steps wait on each
// other), and an odd count of half turns flips the sign.
inline double oscSin(double x) {
    constexpr double kHalfTurn = 1.0 / kPi;
    constexpr double kPiHi = 3.1415926534682512;
    constexpr double kPiLo = 1.2154201013012384e-10;  // pi - kPiHi
    constexpr double kRound = 6755399441055744.0;     // 1.5 * 2^52: adding it rounds to a whole number
    const double t = x * kHalfTurn + kRound;
    const double k = t - kRound;
    const double r = (x - k * kPiHi) - k * kPiLo;
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const double p = (-1.0 / 6 + z * (1.0 / 120)) + z2 * (-1.0 / 5040 + z * (1.0 / 362880)) +
                     z4 * ((-1.0 / 39916800 + z * (1.0 / 6227020800.0)) + z2 * (-1.0 / 1307674368000.0));
    const double s = r + r * z * p;
    uint64_t tb, sb;  // the low bits of t hold k
    std::memcpy(&tb, &t, sizeof tb);
    std::memcpy(&sb, &s, sizeof sb);
    sb ^= tb << 63;
    double out;
    std::memcpy(&out, &sb, sizeof out);
    return out;
}

// Polynomial correction that smooths a unit step of the waveform at phase q.
inline double blep(double q, double dt) {
    if (q < dt) {
        double x = q / dt;
        return 2 * x - x * x - 1;
    }
    if (q > 1 - dt) {
        double x = (q - 1) / dt;
        return x * x + 2 * x + 1;
    }
    return 0;
}

inline double saw(double phi, double F, int sr) {
    double p = frac(phi / kTwoPi);
    double dt = std::clamp(F / sr, 0.000001, 0.5);
    double v = 2 * p - 1;
    if (p < dt) {
        double x = p / dt;
        v -= 2 * x - x * x - 1;
    } else if (p > 1 - dt) {
        double x = (p - 1) / dt;
        v -= x * x + 2 * x + 1;
    }
    return v;
}

inline double pulse(double phi, double F, double d, int sr) {
    double p = frac(phi / kTwoPi);
    double dt = std::clamp(F / sr, 0.000001, 0.5);
    double v = p < d ? 1.0 : -1.0;
    double h = p < d ? p - d + 1 : frac(p - d);
    return v + blep(p, dt) - blep(h, dt);
}

inline double noiseA(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return double(seed & 0xFFFFu) / 65535.0 * 2.0 - 1.0;
}

inline double noiseB(uint32_t& seed) {
    seed = seed * 389569705u + 1196435762u;
    return double(seed & 0xFFFFu) / 65535.0 * 2.0 - 1.0;
}

// One-pole low-pass on the state's float `lp`.
inline float lowpass(SynthState& s, double x, double fc, int sr) {
    if (fc != s.lpFc || sr != s.lpRate) {
        s.lpFc = fc;
        s.lpRate = sr;
        s.lpK = 1.0 - std::exp(-kTwoPi * fc / sr);
    }
    s.lp += (x - s.lp) * s.lpK;
    return s.lp;
}

struct Recipe {
    double v;
    double attack;   // S
    double release;  // U
};

Recipe dazar(SynthState& s, int sr) {
    static const double w[6] = {1.0, 0.78, 0.58, 0.4, 0.26, 0.16};
    static const double dkPluck[6] = {6, 8, 11, 14, 18, 22};
    static const double r[5] = {1.0, 2.552, 4.087, 6.781, 9.87};
    static const double bw[5] = {1.0, 0.62, 0.45, 0.3, 0.2};
    static const double dkBell[5] = {2.2, 3.4, 4.8, 6.5, 9.0};
    const double f = s.freq, t = s.time, om = perSample(kTwoPi, sr), D = om * f;
    double* ph = s.phase;
    double& la = s.lfoPhase;
    auto e = [t](double k) { return std::exp(-k * t); };
    switch (std::clamp(s.program, 0, 9)) {
        case 0: {
            double v = 0;
            for (int i = 1; i <= 6; ++i) {
                ph[i - 1] += i * D;
                v += oscSin(ph[i - 1]) * w[i - 1] * e(dkPluck[i - 1]);
            }
            return {v * 0.55, 0.006, 0.05};
        }
        case 1: {
            double u = oscSin(la);
            ph[0] += (1 + 0.014 * u) * D;
            ph[1] += (1 + 0.01 * u) * 1.008 * D;
            ph[2] += 2.05 * D;
            ph[3] += (1 + 0.6 * u) * 4.1 * D;
            la += 0.42 * om;
            const double b = oscSin(kTwoPi * frac(6.5 * t)), b2 = b * b, b4 = b2 * b2, c = b4 * b4;  // b^8
            double v = (0.9 * oscSin(ph[1]) + oscSin(ph[0]) + 0.5 * oscSin(ph[2])) * 0.26 *
                           (0.78 + 0.22 * oscSin(la + 1.3)) +
                       0.14 * c * oscSin(ph[3]);
            return {v, 0.05, 0.2};
        }
        case 2: {
            double v0 = oscSin(la);
            ph[5] += 2.017 * D;
            la += 0.22 * om;
            ph[0] += (1 + 0.005 * v0) * D;
            ph[1] += 1.012 * D;
            ph[2] += 0.991 * D;
            ph[3] += 1.508 * D;
            double v = (0.72 + 0.28 * oscSin(la)) *
                       (0.2 * (oscSin(ph[0]) + oscSin(ph[1]) + oscSin(ph[2])) +
                        0.085 * (oscSin(ph[5]) + oscSin(ph[3])));
            return {v, 0.1, 0.22};
        }
        case 3: {
            double v = 0;
            for (int i = 0; i < 5; ++i) {
                ph[i] += r[i] * D;
                v += e(dkBell[i]) * bw[i] * oscSin(ph[i]);
            }
            return {v * 0.45, 0.001, 0.38};
        }
        case 4: {
            ph[0] += D;
            ph[1] += 2 * D;
            ph[2] += 3 * D;
            ph[3] += 4 * D;
            double v = 0.7 * std::tanh(1.5 * (oscSin(ph[0]) + 0.45 * e(7) * oscSin(ph[1]) +
                                              0.24 * e(10) * oscSin(ph[2]) + 0.1 * e(14) * oscSin(ph[3])));
            return {v, 0.008, 0.14};
        }
        case 5: {
            double a = 1 + 0.006 * oscSin(la);
            ph[0] += a * D;
            ph[1] += 1.003 * a * D;
            la += 4.8 * om;
            ph[2] += 0.998 * D;
            ph[3] += 0.5 * D;
            double b = 1 + 0.006 * oscSin(la);
            double x = 0.3 * (0.5 * saw(ph[0], b * f, sr) + 0.4 * saw(ph[1], 1.003 * b * f, sr) +
                              0.35 * saw(ph[2], 0.998 * f, sr) + 0.5 * oscSin(ph[3]));
            return {lowpass(s, x, 1300, sr), 0.08, 0.18};
        }
        case 6: {
            ph[0] += D;
            ph[1] += 2.01 * D;
            double v = e(1.1) * (0.78 * oscSin(2.8 * e(3.2) * oscSin(ph[1]) + ph[0]) + 0.12 * oscSin(2 * ph[0]));
            return {v, 0.003, 0.24};
        }
        case 7: {
            ph[0] += D;
            ph[1] += 2 * D;
            ph[2] += 3 * D;
            ph[3] += 0.5 * D;
            la += 5 * om;
            double v = (0.55 * oscSin(ph[0]) + 0.24 * oscSin(ph[1]) + 0.1 * oscSin(ph[2]) +
                        0.16 * oscSin(ph[3])) *
                       (0.96 + 0.04 * oscSin(la));
            return {v, 0.012, 0.08};
        }
        case 8: {
            double h = oscSin(la);
            ph[2] += 2 * D;
            la += 0.19 * om;
            ph[0] += (1 + 0.0015 * h) * 0.5 * D;
            ph[1] += (1 + 0.001 * h) * D;
            double y = lowpass(s, 0.48 * oscSin(ph[0]) + 0.38 * oscSin(ph[1]) + 0.055 * oscSin(ph[2]), 950, sr);
            return {(0.94 + 0.06 * oscSin(la / 2)) * y, 0.34, 0.72};
        }
        default: {  // 9
            double o = oscSin(la);
            la += 0.12 * om;
            ph[0] += 0.5 * D;
            ph[1] += (1 + 0.0018 * o) * D;
            ph[2] += 1.004 * D;
            ph[3] += 1.5 * D;
            double y = lowpass(s,
                               0.3 * oscSin(ph[0]) + 0.3 * oscSin(ph[1]) + 0.24 * oscSin(ph[2]) +
                                   0.08 * oscSin(ph[3]),
                               1250, sr);
            return {(0.88 + 0.12 * oscSin(la + 0.7)) * y, 0.48, 0.9};
        }
    }
}

Recipe classBank(SynthState& s, int sr) {
    const double f = s.freq, t = s.time, om = perSample(kTwoPi, sr), D = om * f;
    double* ph = s.phase;
    double& la = s.lfoPhase;
    auto e = [t](double k) { return std::exp(-k * t); };
    switch (std::clamp(s.program, 0, 7)) {
        case 0: {
            double h = 1 + 0.0025 * oscSin(la);
            la += 5.2 * om;
            ph[2] += 0.5 * D;
            ph[0] += h * D;
            ph[1] += 1.004 * h * D;
            double sub = saw(ph[2] + 0.25, 0.5 * f, sr);
            double y = lowpass(s, 0.55 * (0.5 * saw(ph[0], h * f, sr) + 0.5 * saw(ph[1], 1.004 * h * f, sr) + 0.3 * sub),
                               std::min(0.3 * sr, 800.0), sr);
            return {y + 0.08 * sub, 0.006, 0.05};
        }
        case 1: {
            ph[0] += om * f / (1 + 16 * t);
            double v = 0.95 * oscSin(ph[0]) * e(9);
            if (t < 0.006) v += 0.45 * e(900) * noiseA(s.seed);
            return {v, 0.001, 0.025};
        }
        case 2: {
            double v;
            if (f < 140) {
                ph[0] += om * 0.5 * f / (1 + 10 * t);
                ph[1] += 2 * om * 0.5 * f / (1 + 10 * t);
                v = 0.9 * e(8) * oscSin(ph[0]) + 0.2 * e(14) * oscSin(ph[1]);
                if (t < 0.004) v += 0.4 * e(700) * noiseA(s.seed);
            } else if (f < 330) {
                ph[0] += om * f / (1 + 20 * t);
                v = 0.85 * e(16) * oscSin(ph[0]);
                if (t < 0.005) v += 0.3 * e(600) * noiseA(s.seed);
            } else if (f < 800) {
                ph[0] += 180 * om;
                v = 0.25 * e(20) * oscSin(ph[0]) + 0.7 * e(42) * noiseB(s.seed);
            } else {
                v = 0.34 * e(90) * noiseB(s.seed);
            }
            return {v, 0.001, 0.03};
        }
        case 3: {
            double ev = 1 + 0.004 * oscSin(la);
            la += 5 * om;
            ph[2] += 2 * D;
            ph[0] += ev * D;
            ph[1] += 1.004 * ev * D;
            double fc = t < 0.25 ? std::min(0.3 * sr, 420 + 9600 * t) : std::min(0.3 * sr, 2820.0);
            double x = 0.42 * (0.5 * saw(ph[0], ev * f, sr) + 0.45 * saw(ph[1], 1.004 * ev * f, sr) + 0.6 * oscSin(ph[2]));
            return {lowpass(s, x, fc, sr), 0.02, 0.12};
        }
        case 4: {
            double v = 1 + 0.005 * oscSin(la);
            la += 4.6 * om;
            ph[0] += 0.998 * v * D;
            ph[1] += v * D;
            ph[2] += 1.004 * v * D;
            ph[3] += 2 * v * D;
            double x = 0.3 * (saw(ph[0], 0.998 * v * f, sr) + saw(ph[1], v * f, sr) + saw(ph[2], 1.004 * v * f, sr)) +
                       0.1 * oscSin(ph[3]);
            return {lowpass(s, x, 1500, sr), 0.04, 0.16};
        }
        case 5: {
            ph[0] += D;
            ph[1] += 0.5 * D;
            double y = lowpass(s, 0.6 * (0.6 * saw(ph[0], f, sr) + 0.7 * saw(ph[1] + 0.1, 0.5 * f, sr)), 400, sr);
            return {0.85 * std::tanh(1.25 * y), 0.004, 0.08};
        }
        case 6: {
            double g = oscSin(la);
            la += 0.7 * om;
            ph[0] += D;
            ph[1] += 1.006 * D;
            ph[2] += 0.5 * D;
            double d = 0.5 + 0.22 * g;
            double v = 0.62 * (0.48 * pulse(ph[0], f, d, sr) + 0.32 * pulse(ph[1], 1.006 * f, 1 - d, sr) +
                               0.22 * oscSin(ph[2]));
            return {v, 0.008, 0.1};
        }
        default: {  // 7
            double a = (1 + 0.003 * oscSin(la)) * f;
            la += 0.18 * om;
            ph[0] += a * om;
            ph[1] += 1.006 * D;
            ph[2] += 0.994 * D;
            ph[3] += 1.5 * D;
            double y = lowpass(s,
                               0.32 * saw(ph[0], a, sr) + 0.28 * saw(ph[1], 1.006 * f, sr) +
                                   0.28 * saw(ph[2], 0.994 * f, sr) + 0.12 * oscSin(ph[3]),
                               1100, sr);
            return {(0.9 + 0.1 * oscSin(la / 2)) * y, 0.16, 0.28};
        }
    }
}

Recipe mellow(SynthState& s, int sr) {
    const double f = s.freq, t = s.time, om = perSample(kTwoPi, sr), D = om * f;
    double* ph = s.phase;
    auto e = [t](double k) { return std::exp(-k * t); };
    switch (std::clamp(s.program, 0, 2)) {
        case 0:
            ph[0] += D;
            ph[1] += 2 * D;
            ph[2] += 3 * D;
            return {0.74 * oscSin(ph[0]) + 0.19 * e(8) * oscSin(ph[1]) + 0.045 * e(12) * oscSin(ph[2]), 0.018, 0.3};
        case 1: {
            ph[0] += D;
            ph[1] += 2.01 * D;
            ph[2] += 0.5 * D;
            s.lfoPhase += 0.32 * om;
            double v = (0.56 * oscSin(1.2 * e(3.5) * oscSin(ph[1]) + ph[0]) + 0.18 * oscSin(ph[2])) *
                       (0.92 + 0.08 * oscSin(s.lfoPhase));
            return {v, 0.025, 0.42};
        }
        default: {
            ph[0] += D;
            ph[1] += 0.5 * D;
            double y = lowpass(s, 0.28 * oscSin(ph[0]) + 0.62 * oscSin(ph[1]) + 0.1 * saw(ph[0], f, sr), 520, sr);
            return {0.72 * std::tanh(1.2 * y), 0.006, 0.12};
        }
    }
}

Recipe studioDrums(SynthState& s, int sr) {
    const double f = s.freq, t = s.time, om = perSample(kTwoPi, sr);
    double* ph = s.phase;
    auto e = [t](double k) { return std::exp(-k * t); };
    int k = -1;  // no key
    if (f > 0) k = int(std::round(12.0 * std::log2(f / 440.0) + 69.0));
    if (k == 35 || k == 36) {
        ph[0] += (48 + 105 * e(27)) * om;
        return {e(12) * oscSin(ph[0]), 0.001, 0.08};
    }
    double n = noiseA(s.seed);
    if (k == 38 || k == 39 || k == 40) {
        double y = lowpass(s, n, 1800, sr);
        ph[0] += (k == 39 ? 175 : 190) * om;
        double a = k == 39 ? 0.55 : 0.48, b = k == 39 ? 18 : 25;
        return {a * (n - y) * e(b) + 0.34 * e(20) * oscSin(ph[0]), 0.001, 0.06};
    }
    double y = lowpass(s, n, (k == 46 || k == 49) ? 5200 : 7200, sr);
    double hp = n - y;
    if (k == 45 || k == 47 || k == 50) {
        double base = k == 45 ? 105 : k == 47 ? 135 : 165;
        ph[0] += (base + 30 * e(16)) * om;
        return {0.65 * e(9) * oscSin(ph[0]) + 0.16 * e(22) * hp, 0.001, 0.08};
    }
    if (k == 46) return {0.34 * e(8) * hp, 0.001, 0.04};
    if (k == 49) return {0.48 * e(3.4) * hp, 0.001, 0.16};
    return {0.34 * e(32) * hp, 0.001, 0.04};
}

Recipe studio(SynthState& s, int sr) {
    const double t = s.time, om = perSample(kTwoPi, sr), D = om * s.freq;
    double* ph = s.phase;
    auto e = [t](double k) { return std::exp(-k * t); };
    switch (std::clamp(s.program, 0, 5)) {
        case 0:
            ph[0] += D;
            ph[1] += 2 * D;
            ph[2] += 3.01 * D;
            ph[3] += 4.02 * D;
            return {0.52 * oscSin(ph[0]) + 0.25 * e(4) * oscSin(ph[1]) + 0.12 * e(6.5) * oscSin(ph[2]) +
                        0.045 * e(9) * oscSin(ph[3]),
                    0.004, 0.24};
        case 1:
            ph[0] += D;
            ph[1] += 2 * D;
            ph[2] += 3 * D;
            ph[3] += 4 * D;
            return {0.62 * oscSin(ph[0]) + 0.12 * e(7) * oscSin(ph[1]) + 0.09 * e(9) * oscSin(ph[2]) +
                        0.035 * e(13) * oscSin(ph[3]),
                    0.003, 0.24};
        case 2:
            ph[0] += D;
            ph[1] += 2.01 * D;
            ph[2] += 3.02 * D;
            ph[3] += 4 * D;
            return {0.62 * oscSin(ph[0]) + 0.22 * e(5) * oscSin(ph[1]) + 0.09 * e(9) * oscSin(ph[2]) +
                        0.035 * e(13) * oscSin(ph[3]),
                    0.003, 0.18};
        case 3: {
            double c = oscSin(s.lfoPhase);
            ph[0] += (1 + 0.006 * c) * D;
            ph[1] += 0.994 * D;
            ph[3] += 2 * D;
            ph[2] += 1.5 * D;
            s.lfoPhase += 0.21 * om;
            double v = (0.3 * oscSin(ph[0]) + 0.29 * oscSin(ph[1]) + 0.12 * oscSin(ph[3]) + 0.1 * oscSin(ph[2])) *
                       (0.86 + 0.14 * oscSin(s.lfoPhase));
            return {v, 0.58, 0.95};
        }
        case 4: {
            double c = oscSin(s.lfoPhase);
            ph[0] += (1 + 0.003 * c) * D;
            ph[1] += 0.997 * D;
            ph[3] += 2 * D;
            ph[2] += 0.5 * D;
            s.lfoPhase += 0.14 * om;
            double v = (0.86 + 0.14 * oscSin(s.lfoPhase)) *
                       (0.3 * oscSin(ph[0]) + 0.29 * oscSin(ph[1]) + 0.12 * oscSin(ph[3]) + 0.25 * oscSin(ph[2]));
            return {v, 0.42, 0.7};
        }
        default:
            return studioDrums(s, sr);
    }
}

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

int synthPatchByName(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, kSynthBankNames[i]) == 0) return i;
    return -1;
}

bool isSynthPlugin(const char* name) { return synthPatchByName(name) >= 0; }

int synthProgramCount(int patch) { return patch >= 0 && patch < 4 ? kProgramCounts[patch] : 0; }

const char* synthProgramName(int patch, int index) {
    if (patch < 0 || patch >= 4) return nullptr;
    if (index < 0 || index >= kProgramCounts[patch]) index = 0;
    return kProgramNames[patch][index];
}

void synthSetKnobs(SynthState& s, const SynthParams& k) {
    s.cutoff = clamp01(k.cutoff);
    s.resonance = clamp01(k.resonance);
    s.attack = clamp01(k.attack);
    s.release = clamp01(k.release);
}

double synthReleaseSeconds(const SynthState& s, int sampleRate) {
    double recipe = s.recipeRelease;
    if (s.time <= 0) {
        // Before its first frame the note has not said its program's release: a copy asks.
        SynthState probe = s;
        synthFrame(probe, sampleRate);
        recipe = probe.recipeRelease;
    }
    return std::max({recipe, 1.5 * double(s.release), 0.002});
}

SynthState synthStartNote(int patch, int program, int key, double duration, const SynthParams& knobs) {
    SynthState s;
    s.patch = patch;
    s.program = program;
    s.freq = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    s.dur = duration;
    s.seed = uint32_t(key) * 2654435761u ^ uint32_t(int(duration * 997));
    synthSetKnobs(s, knobs);
    return s;
}

float synthFrame(SynthState& s, int sr) {
    if (sr < 1) return 0.0f;
    Recipe r;
    switch (s.patch) {
        case 1: r = classBank(s, sr); break;
        case 2: r = mellow(s, sr); break;
        case 3: r = studio(s, sr); break;
        default: r = dazar(s, sr); break;
    }
    s.recipeRelease = float(r.release);
    const double t = s.time;
    const double R = s.dur - t;
    double q;
    if (t < r.attack) {
        q = t / r.attack;
        if (R < r.release) q *= R / r.release;
    } else if (R < r.release) {
        q = R / r.release;
    } else {
        q = 1;
    }
    double v = r.v;
    if (q < 0) {
        s.level = 0;
        v = 0;
    } else {
        s.level = float(q);
        v *= q;
    }
    s.time += perSample(1.0, sr);

    float out = float(v);
    if (s.cutoff > 0) {
        if (s.svfRate != sr) {
            s.svfRate = sr;
            s.svfG = std::tan(float(kPi) * 40.0f * std::pow(300.0f, s.cutoff) / float(sr));
        }
        const float g = s.svfG, k = 2.0f - 1.6f * s.resonance;
        float& s1 = s.svf[0];
        float& s2 = s.svf[1];
        float v1 = (s1 + g * (out - s2)) / (1.0f + g * (g + k));
        float v2 = s2 + g * v1;
        s1 = 2.0f * v1 - s1;
        s2 = 2.0f * v2 - s2;
        out = v2;
    }
    if (s.attack > 0 && t < 1.5 * s.attack) out = float(out * (t / (1.5 * s.attack)));
    if (s.release > 0 && R < 1.5 * s.release) out = float(out * std::max(R / (1.5 * s.release), 0.0));
    return out;
}

namespace {

bool renderNote(std::string_view instrument, int program, int key, float velocity, float duration, int sr,
                std::vector<float>& out, const SynthParams& params, const std::vector<AutomationLane>* lanes,
                double laneTime, size_t maxFrames) {
    out.clear();
    const std::string name(instrument);
    const int patch = synthPatchByName(name.c_str());
    if (patch < 0 || !(duration > 0) || sr < 1) return false;
    const size_t n = std::min(size_t(std::floor(double(duration) * sr)), maxFrames);
    out.reserve(n);
    SynthState s = synthStartNote(patch, program, key, duration, params);
    const float gain = 0.6f * std::clamp(velocity, 0.0f, 1.0f);
    SynthParams base{s.cutoff, s.resonance, s.attack, s.release};
    for (size_t i = 0; i < n; ++i) {
        if (lanes && !lanes->empty()) {
            synthSetKnobs(s, automatedKnobs(base, *lanes, float(laneTime + double(i) / sr)));
        }
        out.push_back(gain * synthFrame(s, sr));
    }
    return true;
}

}  // namespace

bool synthRenderNote(std::string_view instrument, int program, int key, float velocity, float duration,
                     int sampleRate, std::vector<float>& out, const SynthParams& params) {
    return renderNote(instrument, program, key, velocity, duration, sampleRate, out, params, nullptr, 0, SIZE_MAX);
}

bool synthRenderNoteAutomated(std::string_view instrument, int program, int key, float velocity, float duration,
                              int sampleRate, std::vector<float>& out, const SynthParams& params,
                              const std::vector<AutomationLane>& lanes, double laneTime, size_t maxFrames) {
    return renderNote(instrument, program, key, velocity, duration, sampleRate, out, params, &lanes, laneTime,
                      maxFrames);
}

}  // namespace qd
