// 8-byte Microsoft Binary Format numbers, the form of number constants in compiled equations.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kv {

// Bytes 0..6: the 55 mantissa bits below the implied leading 1, least significant first, with
// the sign in bit 7 of byte 6; byte 7: the exponent, biased by 129 (0 means the value 0).
// MBF holds magnitudes from 2^-128 up to just below 2^127 with 56 significant bits, so every
// IEEE double in that range converts exactly.
using MbfBytes = std::array<std::uint8_t, 8>;

enum class MbfFit {
  exact,      // the bytes hold the value (from decimal text: the nearest MBF value)
  underflow,  // nonzero but below 2^-128: stored as 0, as MBF arithmetic does
  overflow,   // 2^127 or more, infinite or NaN: the bytes are 0 and must not be used
};

struct MbfConversion {
  MbfBytes bytes{};
  MbfFit fit = MbfFit::exact;
};

// -0 is stored as 0 (MBF has one zero).
MbfConversion ieee_to_mbf(double value);
// The decimal number digits x 10^exponent (digits: '0'..'9' only, maybe none) rounded to the
// nearest MBF value, ties to even, straight from the digits (never through a double).
MbfConversion decimal_to_mbf(std::string_view digits, long exponent);
// Rounds the 3 mantissa bits IEEE cannot hold to nearest, ties to even; exponent 0 gives 0.
double mbf_to_ieee(std::span<const std::uint8_t, 8> bytes);

}  // namespace kv
