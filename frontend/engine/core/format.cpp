/*
 * Turns numbers, dates and durations into text, and typed text back into numbers. Fixed-point
 * output works on text rather than on the binary value: the number first becomes its shortest
 * decimal within a digit limit, then that text is rounded digit by digit, so the result follows
 * the decimal a person would read. Scientific output instead lets snprintf round the binary value
 * and rebuilds the exponent in the wanted style. Nothing is kept between calls; roundHalfEven
 * changes the floating-point rounding mode but restores it before returning.
 */
#include "core/format.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <charconv>
#include <ctime>

namespace zpr::fmt {
namespace {

// The shortest decimal text (at most `maxDigits` significant digits) that reads
// back as `value` at that precision; in plain positional notation.
std::string shortestDecimal(double value, int maxDigits, bool asFloat) {
  char buf[512];
  // If no precision reads back exactly, the last and longest attempt stays in buf: 0.1 + 0.2 as a
  // double ends as 0.300000000000000 at 15 digits.
  for (int p = 1; p <= maxDigits; ++p) {
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, value);
    double back = std::strtod(buf, nullptr);
    // A float arrives widened to double, so it must be compared as a float; 288.15f matches at
    // five digits, "2.8815e+02".
    if (asFloat ? static_cast<float>(back) == static_cast<float>(value) : back == value) break;
  }
  // buf holds d.ddde±x: expand into positional digits.
  std::string t = buf;
  bool neg = t[0] == '-';
  if (neg) t.erase(0, 1);
  std::size_t e = t.find('e');
  int exp10 = std::atoi(t.c_str() + e + 1);
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (t[i] != '.') digits.push_back(t[i]);
  // value = 0.digits * 10^(exp10 + 1)
  int pointPos = exp10 + 1;
  std::string intPart, fracPart;
  // 0.00125 has digits 125 and pointPos -2, which gives "0" and "00125"; 9500 has digits 95 and
  // pointPos 4, which gives "9500".
  if (pointPos <= 0) {
    intPart = "0";
    fracPart = std::string(static_cast<std::size_t>(-pointPos), '0') + digits;
  } else if (pointPos >= static_cast<int>(digits.size())) {
    intPart = digits + std::string(pointPos - digits.size(), '0');
  } else {
    intPart = digits.substr(0, pointPos);
    fracPart = digits.substr(pointPos);
  }
  return (neg ? "-" : "") + intPart + (fracPart.empty() ? "" : "." + fracPart);
}

// Rounds a positional decimal text to `decimals` places, halves away from zero.
std::string roundDecimalText(const std::string& text, int decimals) {
  bool neg = text[0] == '-';
  std::string t = neg ? text.substr(1) : text;
  std::size_t dot = t.find('.');
  std::string intPart = dot == std::string::npos ? t : t.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : t.substr(dot + 1);
  // Only the first dropped digit decides: 2.675 to two places sees the 5 and becomes 2.68,
  // although the double lies slightly below 2.675. `decimals` must not be negative, as it is used
  // as an index and a length.
  bool up = frac.size() > static_cast<std::size_t>(decimals) && frac[decimals] >= '5';
  frac.resize(decimals, '0');
  std::string all = intPart + frac;
  if (up) {
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[i] == '9') all[i--] = '0';
    // Every digit was a 9, so the number grows by one: 9.996 to two places goes from 999 to 1000.
    // The split below counts from the right and gives "10.00".
    if (i < 0)
      all.insert(all.begin(), '1');
    else
      ++all[i];
  }
  std::string ip = all.substr(0, all.size() - decimals);
  std::string fp = all.substr(all.size() - decimals);
  std::size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  std::string out = ip + (decimals > 0 ? "." + fp : "");
  // The sign is decided after rounding, since a small negative value may have become zero.
  bool zero = out.find_first_of("123456789") == std::string::npos;
  return (neg && !zero ? "-" : "") + out;
}

std::string printFixed(double value, int decimals, bool asFloat) {
  return roundDecimalText(shortestDecimal(value, asFloat ? 7 : 15, asFloat), decimals);
}

// Splits a value into a mantissa with `decimals` decimals (1 <= |m| < 10) and a decimal exponent.
void mantissaExponent(double value, int decimals, double& mantissa, int& exponent) {
  // Infinity and NaN print without an 'e', so the search below would return null for them.
  if (value == 0 || !std::isfinite(value)) {
    mantissa = value;
    exponent = 0;
    return;
  }
  char buf[64];
  // Rounding comes before the exponent is read, so a carry is included: 9.9996 with three decimals
  // gives 1.000 and exponent 1, not 10.000 and 0.
  std::snprintf(buf, sizeof buf, "%.*e", decimals, value);
  char* e = std::strchr(buf, 'e');
  exponent = std::atoi(e + 1);
  *e = '\0';
  mantissa = std::strtod(buf, nullptr);
}

}  // namespace

std::string fixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return roundDecimalText("0", decimals);
  return printFixed(value, decimals, false);
}

std::string fixed(float value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return roundDecimalText("0", decimals);
  return printFixed(value, decimals, true);
}

std::string sci3(double value) {
  if (!std::isfinite(value)) return fixed(value, 3);
  double m;
  int e;
  mantissaExponent(value, 3, m, e);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3fe%d", m, e);
  return buf;
}

std::string sci6(double value) {
  if (!std::isfinite(value)) return fixed(value, 6);
  double m;
  int e;
  mantissaExponent(value, 6, m, e);
  char buf[64];
  // The sign is written separately and the padding applied to the absolute value, so 250 gives
  // "2.500000e+002".
  std::snprintf(buf, sizeof buf, "%.6fe%c%03d", m, e < 0 ? '-' : '+', std::abs(e));
  return buf;
}

std::string zeroPad3(long value) {
  char buf[32];
  // The width includes the minus sign, so -5 becomes "-05"; longer numbers are not cut.
  std::snprintf(buf, sizeof buf, "%03ld", value);
  return buf;
}

std::string integer(long long value) { return std::to_string(value); }

std::string dateTime(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

std::string clockTime(std::chrono::system_clock::duration d) {
  long long secs = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  // A negative duration, as after the system clock is set back, shows as zero.
  if (secs < 0) secs = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", (secs / 3600) % 24, (secs / 60) % 60, secs % 60);
  return buf;
}

std::string daysClock(std::chrono::system_clock::duration d) {
  long long secs = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (secs < 0) secs = 0;
  // clockTime truncates and clamps the same duration in the same way, so both parts agree: 90061 s
  // gives "1-01:01:01".
  return std::to_string(secs / 86400) + "-" + clockTime(d);
}

double leadingNumber(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t') s.push_back(c);
  std::size_t i = 0, n = s.size();
  std::string num;
  if (i < n && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
  bool digits = false;
  while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) {
    num.push_back(s[i++]);
    digits = true;
  }
  if (i < n && s[i] == '.') {
    num.push_back(s[i++]);
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) {
      num.push_back(s[i++]);
      digits = true;
    }
  }
  if (!digits) return 0.0;
  // strtod does not know D as an exponent mark, so the exponent is rebuilt with 'e'. It is kept
  // only if digits follow; "12em" therefore reads as 12.
  if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::size_t j = i + 1;
    std::string ex = "e";
    if (j < n && (s[j] == '+' || s[j] == '-')) ex.push_back(s[j++]);
    bool expDigits = false;
    while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
      ex.push_back(s[j++]);
      expDigits = true;
    }
    if (expDigits) num += ex;
  }
  double v = std::strtod(num.c_str(), nullptr);
  return v;
}

double roundHalfEven(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  long double p = std::pow(10.0L, decimals);
  long double scaled = static_cast<long double>(value) * p;
  int old = std::fegetround();
  // nearbyint follows the current rounding mode, so ties to even must be set explicitly: 0.125 to
  // two places scales to 12.5 and gives 0.12, while 0.375 gives 0.38.
  std::fesetround(FE_TONEAREST);
  long double r = std::nearbyint(scaled);
  std::fesetround(old);
  return static_cast<double>(r / p);
}

namespace {
template <typename T>
std::string shortestOf(T value) {
  // Negative zero also equals 0, so this assignment drops its sign.
  if (value == 0) value = 0;
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating null, so the string is built from the end pointer. The shortest
  // form of a double fits in 32 characters.
  return std::string(buffer, end);
}
}  // namespace

std::string shortest(double value) { return shortestOf(value); }
// The float overload must not widen its argument: 0.1f gives "0.1" here, but as a double it would
// show the extra digits of its binary value.
std::string shortest(float value) { return shortestOf(value); }

}  // namespace zpr::fmt
