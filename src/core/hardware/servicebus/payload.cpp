/*
 * Builds the text of scalars and of lists whose items are already text; both floating-point widths
 * share one template, which takes the shortest digits from to_chars and then places the decimal
 * point itself.
 */
#include "core/hardware/servicebus/payload.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace gq::servicebus::detail {
namespace {

// Shortest round-trip digits, written in fixed notation for decimal exponents -4 to 20 and in
// exponent notation ("1e+21", "1.5e-07") outside.
template <class F>
std::string ShortestText(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // The digits depend on F: 0.1f gives "1e-01", while the same number widened to double would need
  // many more digits.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return "?";
  std::string_view sci(buf, end - buf);
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  const int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // With the sign and the point taken out, -2.25, which arrives as "-2.25e+00", becomes digits
  // "225" with exp 0.
  std::string sign;
  if (!mantissa.empty() && mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  if (exp < -4 || exp > 20) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char expText[16];
    auto r = std::to_chars(expText, expText + sizeof expText, exp < 0 ? -exp : exp);
    std::string expDigits(expText, r.ptr);
    // The exponent has at least two digits, so 0.000015 ends in "e-05".
    if (expDigits.size() < 2) expDigits.insert(0, "0");
    return out + "e" + (exp < 0 ? "-" : "+") + expDigits;
  }
  // For 0.0001 the digits are "1" and exp is -4, which puts three zeros after the point.
  if (exp < 0) return sign + "0." + std::string(-exp - 1, '0') + digits;
  const std::size_t intDigits = static_cast<std::size_t>(exp) + 1;
  // 1e6 has one digit and intDigits 7, so six zeros follow it; whole numbers get no point.
  if (digits.size() <= intDigits)
    return sign + digits + std::string(intDigits - digits.size(), '0');
  return sign + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

}  // namespace

std::string TextOfBool(bool value) { return value ? "true" : "false"; }
std::string TextOfSigned(long long value) { return std::to_string(value); }
std::string TextOfUnsigned(unsigned long long value) { return std::to_string(value); }
std::string TextOfDouble(double value) { return ShortestText(value); }
std::string TextOfFloat(float value) { return ShortestText(value); }

std::string JoinList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

}  // namespace gq::servicebus::detail
