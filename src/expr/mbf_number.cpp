// Conversion between IEEE doubles and 8-byte Microsoft Binary Format numbers.
#include "expr/mbf_number.hpp"

#include <bit>
#include <vector>

namespace kv {
namespace {
// Converts numbers between IEEE doubles, decimal digits and the 8-byte MBF layout with integer
// arithmetic alone. The two double conversions only move bit fields and shift the exponent by a
// constant: 1.0 has exponent field 1023 in IEEE and 129 in MBF. The decimal path builds an exact
// fraction from big numbers, divides it bit by bit and rounds once, so no error builds up on the
// way. Nothing is shared between calls.
constexpr int ieee_bias_to_mbf = 1023 - 129;
constexpr std::uint64_t mantissa_52 = (std::uint64_t{1} << 52) - 1;

// A small unsigned big number, just enough for rounding a decimal text exactly: 32-bit limbs,
// least significant first, no zero limb at the top.
struct Natural {
  std::vector<std::uint32_t> limbs;

  // Computes value x factor + addend in place. The largest product of two 32-bit numbers plus a
  // 32-bit carry still fits in 64 bits. Zero is the empty limb list, and stays empty when the
  // addend is 0. The factor must not be 0, or zero limbs would remain at the top.
  void multiply_add(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs) {
      carry += std::uint64_t{limb} * factor;
      limb = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  int bit_length() const {
    if (limbs.empty()) return 0;
    return static_cast<int>(32 * (limbs.size() - 1)) + std::bit_width(limbs.back());
  }
  void shift_left(int bits) {
    if (limbs.empty() || bits <= 0) return;
    const int part = bits % 32;
    // Shifting a 32-bit limb by 32 is undefined, so a shift by whole limbs must skip this part.
    if (part) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs) {
        const std::uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry) limbs.push_back(carry);
    }
    // Whole limbs go in at the low end: a shift by 55 moves the bits by 23, then inserts one zero
    // limb.
    limbs.insert(limbs.begin(), static_cast<std::size_t>(bits / 32), 0);
  }
  friend int compare(const Natural& a, const Natural& b) {
    // With no zero limb at the top, the number with more limbs is the larger one.
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (std::size_t i = a.limbs.size(); i-- > 0;)
      if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
  }
  void subtract(const Natural& b) {  // requires *this >= b
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < limbs.size(); ++i) {
      // Held in 64 bits because the borrow plus a full limb can reach 2^32, which would wrap to 0
      // in 32 bits.
      const std::uint64_t take = borrow + (i < b.limbs.size() ? b.limbs[i] : 0);
      borrow = limbs[i] < take;
      limbs[i] = static_cast<std::uint32_t>(limbs[i] - take);
    }
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
};

Natural power_of_ten(long n) {
  Natural p{{1}};
  // 10^9 is the largest power of ten that fits a limb, so n = 20 takes two such steps and a last
  // factor of 100.
  for (; n >= 9; n -= 9) p.multiply_add(1000000000u, 0);
  std::uint32_t rest = 1;
  while (n-- > 0) rest *= 10;
  p.multiply_add(rest, 0);
  return p;
}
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
  // Subnormals lie far below 2^-128. A negative zero also ends here and keeps the all-zero bytes.
  if (exponent == 0) {  // zero or subnormal
    if (mantissa != 0) out.fit = MbfFit::underflow;
    return out;
  }
  const int mbf_exponent = exponent - ieee_bias_to_mbf;
  // Exponent byte 0 is reserved for the value 0, so 2^-128, with exponent 1, is the smallest
  // magnitude that can be stored.
  if (mbf_exponent <= 0) {
    out.fit = MbfFit::underflow;
    return out;
  }
  if (mbf_exponent > 255) {
    out.fit = MbfFit::overflow;
    return out;
  }
  // The 3 extra low bits are 0, which is why no rounding is needed. Byte 6 gets only 7 mantissa
  // bits, leaving bit 7 for the sign.
  const std::uint64_t mantissa_55 = mantissa << 3;
  for (int i = 0; i < 7; ++i) out.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa_55 >> (8 * i));
  if (bits >> 63) out.bytes[6] |= 0x80;
  out.bytes[7] = static_cast<std::uint8_t>(mbf_exponent);
  return out;
}

// Works on numerator / denominator as exact integers. Example: "5" with exponent -1 is 5/10;
// binary becomes -56, the quotient 2^55, and the exponent byte -56 + 55 + 129 = 128. The result
// carries no sign.
MbfConversion decimal_to_mbf(std::string_view digits, long exponent) {
  MbfConversion out;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return out;
  digits.remove_prefix(first);
  // "1200" with exponent 0 becomes "12" with exponent 2. The loop ends because a nonzero digit is
  // known to exist.
  while (digits.back() == '0') {
    digits.remove_suffix(1);
    ++exponent;
  }
  // 10^(magnitude-1) <= value < 10^magnitude; MBF holds 2^-128 (2.9E-39) up to 2^127 (1.7E38).
  const long magnitude = static_cast<long>(digits.size()) + exponent;
  // A coarse test that keeps the powers of ten small. Values near the limits pass it and are
  // decided exactly after rounding.
  if (magnitude > 39) {
    out.fit = MbfFit::overflow;
    return out;
  }
  if (magnitude < -39) {
    out.fit = MbfFit::underflow;
    return out;
  }
  Natural numerator, denominator{{1}};
  for (char c : digits) numerator.multiply_add(10, static_cast<std::uint32_t>(c - '0'));
  if (exponent > 0) {
    for (long i = 0; i < exponent; ++i) numerator.multiply_add(10, 0);  // at most 38 times
  } else {
    denominator = power_of_ten(-exponent);
  }
  // value = quotient x 2^binary with 2^55 <= quotient < 2^56: scale numerator or denominator.
  int binary = numerator.bit_length() - denominator.bit_length() - 55;
  if (binary < 0) numerator.shift_left(-binary);
  else denominator.shift_left(binary);
  Natural top = denominator;
  top.shift_left(55);
  // Bit lengths fix the ratio only to between 2^54 and 2^56. One doubling lifts the lower half
  // into the wanted range, so the first quotient bit is 1.
  if (compare(numerator, top) < 0) {
    numerator.shift_left(1);
    --binary;
  }
  // Long division, one quotient bit a step; the remainder ends scaled by 2^55 like top.
  std::uint64_t quotient = 0;
  for (int step = 0; step < 56; ++step) {
    quotient <<= 1;
    if (compare(numerator, top) >= 0) {
      numerator.subtract(top);
      quotient |= 1;
    }
    // No shift after the last step, so the remainder keeps the scale of top for the rounding test.
    if (step < 55) numerator.shift_left(1);
  }
  numerator.shift_left(1);  // twice the remainder against the divisor: nearest, ties to even
  const int half = compare(numerator, top);
  if (half > 0 || (half == 0 && (quotient & 1))) {
    // Rounding up 56 one bits gives 2^56, one bit too long; halving it is exact.
    if (++quotient == std::uint64_t{1} << 56) {
      quotient >>= 1;
      ++binary;
    }
  }
  const long mbf_exponent = binary + 55 + 129;
  // Tested after rounding, since rounding up can carry a value just below 2^127 onto the limit.
  if (mbf_exponent > 255) {
    out.fit = MbfFit::overflow;
    return out;
  }
  if (mbf_exponent < 1) {
    out.fit = MbfFit::underflow;
    return out;
  }
  const std::uint64_t mantissa_55 = quotient & ((std::uint64_t{1} << 55) - 1);
  for (int i = 0; i < 7; ++i) out.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa_55 >> (8 * i));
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
  // Exponent bytes 1 to 255 become 895 to 1149, well inside the normal range of a double, so
  // neither overflow nor underflow can occur here.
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
