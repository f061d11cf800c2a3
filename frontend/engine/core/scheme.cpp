/*
 * Works out the names, range texts, file bits and overrides of a scheme from the rows of
 * kSchemeChoices, reaching each Scheme field through its row's member pointer.
 */
#include "core/scheme.h"

#include <cctype>

namespace zpr {

const char* ValueName(const SchemeChoice& c, int v) { return c.valueNames[v == c.values[1] ? 1 : 0]; }

std::string ChoiceRangeText(const SchemeChoice& c, std::string_view name) {
  std::string text = std::string(name) + " must be ";
  for (int k = 0; k < 2; ++k) {
    std::string word = c.valueNames[k];
    // The cast matters because std::tolower is undefined for a negative char.
    for (char& ch : word) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    text += (k ? " or " : "") + std::to_string(c.values[k]) + " (" + word + ")";
  }
  return text;
}

std::string ChoiceRangeText(const SchemeChoice& c) { return ChoiceRangeText(c, c.name); }

const SchemeChoice* ChoiceNamed(std::string_view name) {
  for (const SchemeChoice& c : kSchemeChoices)
    if (name == c.name) return &c;
  return nullptr;
}

std::int32_t SchemeBitsOf(const Scheme& s) {
  std::int32_t bits = 0;
  for (const SchemeChoice& c : kSchemeChoices)
    if (Checked(s, c)) bits |= c.fileBit;
  return bits;
}

// Not a full inverse of SchemeBitsOf: a scheme with every choice unchecked encodes to 0, which
// gives nothing here, as does a field with a foreign bit, such as 3 (2 | 1).
std::optional<Scheme> SchemeOfBits(std::int32_t field) {
  if (field == 0 || (field & ~kSchemeBits) != 0) return std::nullopt;
  Scheme s;
  // Field 4 gives order 1 and steady 1; field 6 gives order 2 and steady 1.
  for (const SchemeChoice& c : kSchemeChoices) s.*c.field = c.values[(field & c.fileBit) ? 1 : 0];
  return s;
}

bool SchemeOverride::any() const {
  for (const std::optional<int>& v : values)
    if (v) return true;
  return false;
}

void SchemeOverride::applyTo(Scheme& s) const {
  // An empty entry leaves the scheme's value alone; entries are found by the choice's id, not by
  // row position.
  for (const SchemeChoice& c : kSchemeChoices)
    if (const std::optional<int>& v = values[static_cast<std::size_t>(c.id)]) s.*c.field = *v;
}

const char* OrderName(int order) { return ValueName(ChoiceOf(SchemeChoiceId::Order), order); }

std::string OrderRangeText(std::string_view name) { return ChoiceRangeText(ChoiceOf(SchemeChoiceId::Order), name); }

}  // namespace zpr
