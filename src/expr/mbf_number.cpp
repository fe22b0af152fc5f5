// Conversion between IEEE doubles and 8-byte Microsoft Binary Format numbers.
#include "expr/mbf_number.hpp"

#include <bit>

namespace kv {
namespace {
constexpr int ieee_bias_to_mbf = 1023 - 129;
constexpr std::uint64_t mantissa_52 = (std::uint64_t{1} << 52) - 1;
}  // namespace

MbfConversion ieee_to_mbf(double value) {
  MbfConversion out;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t mantissa = bits & mantissa_52;
  if (exponent == 0x7FF) {
    out.fit = MbfFit::overflow;
    return out;
  }
  if (exponent == 0) {  // zero or subnormal
    if (mantissa != 0) out.fit = MbfFit::underflow;
    return out;
  }
  const int mbf_exponent = exponent - ieee_bias_to_mbf;
  if (mbf_exponent <= 0) {
    out.fit = MbfFit::underflow;
    return out;
  }
  if (mbf_exponent > 255) {
    out.fit = MbfFit::overflow;
    return out;
  }
  const std::uint64_t mantissa_55 = mantissa << 3;
  for (int i = 0; i < 7; ++i) out.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa_55 >> (8 * i));
  if (bits >> 63) out.bytes[6] |= 0x80;
  out.bytes[7] = static_cast<std::uint8_t>(mbf_exponent);
  return out;
}

double mbf_to_ieee(std::span<const std::uint8_t, 8> bytes) {
  if (bytes[7] == 0) return 0.0;
  std::uint64_t mantissa_55 = 0;
  for (int i = 6; i >= 0; --i) mantissa_55 = (mantissa_55 << 8) | bytes[static_cast<std::size_t>(i)];
  const std::uint64_t sign = mantissa_55 >> 55;
  mantissa_55 &= (std::uint64_t{1} << 55) - 1;
  std::uint64_t mantissa = mantissa_55 >> 3;
  const std::uint64_t dropped = mantissa_55 & 7;
  std::uint64_t exponent = std::uint64_t{bytes[7]} + ieee_bias_to_mbf;
  if (dropped > 4 || (dropped == 4 && (mantissa & 1))) {
    if (++mantissa > mantissa_52) {  // carried into the implied bit
      mantissa = 0;
      ++exponent;
    }
  }
  return std::bit_cast<double>((sign << 63) | (exponent << 52) | mantissa);
}

}  // namespace kv
