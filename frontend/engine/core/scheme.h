// The scheme of a test: how the solver drives the equations. Each choice of the
// scheme (the order of accuracy, steady or time-accurate flow) is one row of
// kSchemeChoices, and everything that names, stores or binds a choice reads the
// rows whole: the setup files' field, the sweep variables, the batch table's
// columns, the library entries and every driver's menu items and options. A
// further choice is a row here and a line in each driver.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zpr {

// The values of the choices. Chosen between runs like the stability.
inline constexpr int kFirstOrder = 1;
inline constexpr int kSecondOrder = 2;
inline constexpr int kDefaultOrder = kFirstOrder;
inline constexpr int kTimeAccurate = 0;
inline constexpr int kSteadyFlow = 1;

struct Scheme {
  int order = kDefaultOrder;   // order of accuracy in space: 1 or 2
  int steady = kTimeAccurate;  // 1: driven to the steady state by cycles, not marched in time
  friend bool operator==(const Scheme&, const Scheme&) = default;
};

enum class SchemeChoiceId { Order, Steady };
inline constexpr int kSchemeChoiceCount = 2;

struct SchemeChoice {
  SchemeChoiceId id;
  int Scheme::*field;
  const char* name;                       // as scripts and command lines name it: "order", "steady"
  std::array<int, 2> values;              // unchecked, checked
  std::array<const char*, 2> valueNames;  // "First", "Second"
  const char* column;                     // BatchData.csv's column
  const char* menuText;                   // the checkable Run-menu item
  const char* menuObject;                 // its object name
  const char* logLabel;                   // Start Test's log line: "Order of Accuracy : Second"
  const char* noun;                       // "another order": what a checkpoint of another choice is
  std::int32_t fileBit;                   // its bit in the setup files' scheme field
  // The entries a library must export to offer the checked value, and what a
  // library without them leaves on offer.
  std::array<const char*, 2> cpuEntries;
  const char* gpuEntry;
  const char* uncheckedOnly;  // "first order only"
  // The command line's option "--NAME": a flag that ticks the choice, or an
  // option that takes one of the values; and its help.
  bool flagOption;
  const char* help;
};

inline constexpr std::array<SchemeChoice, kSchemeChoiceCount> kSchemeChoices{{
    {SchemeChoiceId::Order, &Scheme::order, "order", {kFirstOrder, kSecondOrder}, {"First", "Second"}, "Order",
     "Second-Order Accuracy", "mnuOrder", "Order of Accuracy", "order", 2, {"ST3O2", "HT3O2"}, "GP3O2",
     "first order only", false,
     "order of accuracy of the solver: 1 (first) or 2 (second, sharper\n"
     "shocks); default: as each setup has it"},
    {SchemeChoiceId::Steady, &Scheme::steady, "steady", {kTimeAccurate, kSteadyFlow}, {"Time-Accurate", "Steady"},
     "Steady", "Steady Flow", "mnuSteady", "Flow", "flow mode", 4, {"SS3", "HS3"}, "GS3", "time-accurate only", true,
     "drive each test to its steady state by multigrid cycles with\n"
     "local time steps instead of marching in time: a refresh every\n"
     "cycle, at most as many cycles as time steps to the stop time;\n"
     "with --until-settled it ends once the forces settle\n"
     "(default: as each setup has it)"},
}};

constexpr const SchemeChoice& ChoiceOf(SchemeChoiceId id) { return kSchemeChoices[static_cast<std::size_t>(id)]; }
inline int ValueOf(const Scheme& s, const SchemeChoice& c) { return s.*c.field; }
inline bool Checked(const Scheme& s, const SchemeChoice& c) { return s.*c.field == c.values[1]; }
constexpr bool ValidValue(const SchemeChoice& c, int v) { return v == c.values[0] || v == c.values[1]; }
// The name of a value: "Second"; a value that is not the checked one is the unchecked one's.
const char* ValueName(const SchemeChoice& c, int v);
// "order must be 1 (first) or 2 (second)" with the caller's name for the choice.
std::string ChoiceRangeText(const SchemeChoice& c, std::string_view name);
std::string ChoiceRangeText(const SchemeChoice& c);
// The choice a script or command line names; nothing for another name.
const SchemeChoice* ChoiceNamed(std::string_view name);

// The setup files' scheme field: the sum of the checked choices' bits (0: every
// choice unchecked, as files written before hold).
inline constexpr std::int32_t kSchemeBits = 2 | 4;
std::int32_t SchemeBitsOf(const Scheme& s);
// The scheme a field holds, when it is made of the choices' bits only and not 0.
std::optional<Scheme> SchemeOfBits(std::int32_t field);

// A scheme laid over another: the choices a batch item or a command line sets.
struct SchemeOverride {
  std::array<std::optional<int>, kSchemeChoiceCount> values{};
  bool any() const;
  void applyTo(Scheme& s) const;
};

// Compatibility names of the order choice.
inline constexpr const char* kOrderName = "order";
constexpr bool ValidOrder(int order) { return order == kFirstOrder || order == kSecondOrder; }
// "First" or "Second" (anything but 2 is the first order).
const char* OrderName(int order);
// "order must be 1 (first) or 2 (second)" with the caller's name for the setting.
std::string OrderRangeText(std::string_view name = kOrderName);

}  // namespace zpr
