// The length units a model file's coordinates may be in, as the Dimensions &
// Units dialog lists them and as scripts name them, with their size in metres.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace zpr {

struct LengthUnit {
  const char* name;    // as the dialog lists it ("millimeter")
  const char* symbol;  // as scripts name it ("mm")
  double metres;       // metres per unit
};

inline constexpr std::array<LengthUnit, 6> kLengthUnits{{
    {"millimeter", "mm", 0.001},
    {"centimeter", "cm", 0.01},
    {"meter", "m", 1.0},
    {"yard", "yd", 0.9144},
    {"foot", "ft", 0.3048},
    {"inch", "in", 0.0254},
}};
// The dialog's unit when it opens: metres.
inline constexpr int kMetreUnit = 2;

// The dialog's list of names, in table order.
inline constexpr std::array<const char*, kLengthUnits.size()> kUnitNames = [] {
  std::array<const char*, kLengthUnits.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kLengthUnits[i].name;
  return names;
}();

// Metres per unit of the unit with this symbol; nothing for another text.
constexpr std::optional<double> UnitMetres(std::string_view symbol) {
  for (const LengthUnit& u : kLengthUnits)
    if (symbol == u.symbol) return u.metres;
  return std::nullopt;
}

}  // namespace zpr
