// The fixed number and date formats used in the log, labels, files and tables,
// and the leading-number parse of typed text. Nothing else formats numbers for people.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zpr::fmt {

// "0", "0.0", "0.00", "0.000", ...: fixed point with `decimals` digits, at least
// one digit before the point. The value is first read as its shortest decimal
// text (15 significant digits for a double, 7 for a float, so 288.15f is 288.15)
// and that text is rounded half away from zero; "-0.000" is written "0.000".
std::string fixed(double value, int decimals);
std::string fixed(float value, int decimals);

// The shortest decimal text that reads back as the same value ("0.1", "9500",
// "1e-05"); a zero is never "-0". For ranges and generated names, not tables.
std::string shortest(double value);
std::string shortest(float value);

// "0.000e-0": mantissa with three decimals, exponent without sign when >= 0,
// "-" when negative, no leading zeros (250 -> "2.500e2", -0.00125 -> "-1.250e-3").
std::string sci3(double value);

// "0.000000e+000": six decimals, exponent sign always, at least three exponent digits.
std::string sci6(double value);

// "000": three digits with leading zeros (negative values keep their sign).
std::string zeroPad3(long value);

// Plain decimal integer.
std::string integer(long long value);

// "yyyy/mm/dd HH:MM:SS" in local time.
std::string dateTime(std::chrono::system_clock::time_point t);

// "hh:mm:ss" of a duration, hours wrapping after 24.
std::string clockTime(std::chrono::system_clock::duration d);

// "D-hh:mm:ss": whole days, then "-hh:mm:ss".
std::string daysClock(std::chrono::system_clock::duration d);

// The leading decimal number of `text`: blanks are ignored anywhere, the point is
// the decimal separator, an exponent may be introduced by E, e, D or d. Text
// without a numeric prefix gives 0.
double leadingNumber(std::string_view text);

// Rounds to `decimals` decimals, ties to even (on the decimal representation).
double roundHalfEven(double value, int decimals);

}  // namespace zpr::fmt
