#include "files/batch_table.h"

#include <optional>
#include <string_view>

#include "core/format.h"
#include "core/tunnel.h"
#include "model/file_io.h"

namespace zpr {

namespace {

constexpr int kColumnWidth = 20;

std::string headerLine(bool units) {
  std::array<std::string, kBatchColumnCount> texts;
  for (int i = 0; i < kBatchColumnCount; ++i) texts[i] = units ? kBatchColumns[i].unit : kBatchColumns[i].name;
  return BatchTableLine(texts);
}

}  // namespace

BatchRow BatchRowOf(const Session& s, const std::string& testName) {
  BatchRow row;
  row.testName = testName;
  row.settings = s.settings;
  row.model = s.modelValues;
  row.forces = s.results.forces;
  row.moments = s.results.moments;
  row.reference = CoefficientReferenceOf(s);
  row.window = LastWindow(s.history, s.settle.refreshes);
  row.settledBy = s.run.settledBy;
  return row;
}

std::array<std::string, kBatchColumnCount> BatchRowTexts(const BatchRow& row) {
  const TunnelSettings& t = row.settings;
  const double pressureHpa = t.staticPressure;
  const ModelValues& mv = row.model;
  const double metresPerGridUnit = gridUnitMetres(mv);
  const std::string& name = row.testName;

  std::array<std::string, kBatchColumnCount> c;
  c[0] = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
  c[1] = fmt::fixed(t.machNumber, 3);
  c[2] = fmt::sci3(pressureHpa * 100.0);
  c[3] = fmt::fixed(t.staticTemperature, 1);
  c[4] = fmt::fixed(t.gasConstant, 2);
  c[5] = fmt::fixed(t.specificHeatRatio, 3);
  c[6] = fmt::fixed(DynamicPressure(t), 0);
  for (int k = 0; k < 3; ++k) c[7 + k] = fmt::fixed(double(mv.attitudeAngles[k]), 1);
  c[10] = fmt::fixed(metresPerGridUnit * mv.modelOffset.x, 3);
  c[11] = fmt::fixed(metresPerGridUnit * mv.modelOffset.y, 3);
  c[12] = fmt::fixed(metresPerGridUnit * mv.modelOffset.z, 3);
  c[13] = mv.groundedFlag == 0 ? "N/A" : fmt::fixed(-5.0f * mv.gridSpacing, 3);
  for (int k = 0; k < 3; ++k) {
    c[14 + k] = fmt::sci3(row.forces[k]);
    c[17 + k] = fmt::sci3(row.moments[k]);
  }
  return c;
}

std::string BatchTableLine(const std::array<std::string, kBatchColumnCount>& texts) {
  std::string out;
  std::size_t column = 1;  // position of the next character on the current line, from 1
  for (int i = 1; i <= kBatchColumnCount; ++i) {
    const std::string& text = texts[i - 1];
    out += text;
    column += text.size();
    const std::size_t target = std::size_t(kColumnWidth) * std::size_t(i);
    if (column >= target) {
      // A text that reaches the next column's position keeps the row on its
      // line, one blank after it, so that a reader splitting on blanks still
      // finds every column; the columns after it return to their positions
      // as soon as there is room.
      out += ' ';
      ++column;
    } else {
      out.append(target - column, ' ');
      column = target;
    }
  }
  out += "\r\r\n";
  return out;
}

namespace {

// A CSV field, quoted when it holds a separator, a quote or a line end.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + '"';
}

constexpr std::array<const char*, 6> kCoefficientNames{"CD", "CY", "CL", "Cl", "Cm", "Cn"};

// ",mean,swing" of the six coefficients over the row's window; empty fields
// without a window or a reference.
std::string windowFields(const BatchRow& row) {
  const std::optional<WindowCoefficients> c =
      row.window ? WindowCoefficientsOf(*row.window, row.reference) : std::nullopt;
  std::string out;
  for (int k = 0; k < 6; ++k) {
    if (!c) {
      out += ",,";
      continue;
    }
    const auto of = [k](const Coefficients& x) { return k < 3 ? x.forces[k] : x.moments[k - 3]; };
    out += ',' + fmt::sci6(of(c->mean)) + ',' + fmt::sci6(of(c->swing));
  }
  return out;
}

}  // namespace

std::string BatchCsvHeader() {
  std::string out;
  for (const BatchColumn& c : kBatchColumns)
    out += csvField(std::string(c.name) + (std::string_view(c.unit) == "-" ? "" : std::string(" (") + c.unit + ")")) + ',';
  for (const char* name : kCoefficientNames) out += std::string(name) + ',';
  // Last, so that readers by position keep their columns.
  out += ChoiceOf(SchemeChoiceId::Order).column;
  for (const char* name : kCoefficientNames) out += std::string(",") + name + " mean," + name + " swing";
  out += ",Ended";
  // Choices after the first each add a column at the end.
  for (std::size_t k = 1; k < kSchemeChoices.size(); ++k) out += std::string(",") + kSchemeChoices[k].column;
  out += '\n';
  return out;
}

std::string BatchCsvLine(const BatchRow& row) {
  std::string out;
  for (const std::string& text : BatchRowTexts(row)) out += csvField(text) + ',';
  const std::optional<Coefficients> c = CoefficientsOf(row.forces, row.moments, row.reference);
  for (int k = 0; k < 6; ++k) out += (c ? fmt::sci6(k < 3 ? c->forces[k] : c->moments[k - 3]) : std::string()) + ',';
  out += fmt::integer(row.settings.scheme.order);
  out += windowFields(row);
  out += std::string(",") + EndingName(row.settledBy);
  for (std::size_t k = 1; k < kSchemeChoices.size(); ++k)
    out += ',' + fmt::integer(ValueOf(row.settings.scheme, kSchemeChoices[k]));
  out += '\n';
  return out;
}

std::string BatchTestName(const std::string& setupFileName) {
  return std::filesystem::path(setupFileName).stem().string() + ".tst";
}

std::string BatchTableHeader() { return headerLine(false) + headerLine(true); }

void BatchTable::AppendBatchData(int index, const BatchRow& row) {
  if (index <= 0) {
    Resume({});
    return;
  }
  // A row whose write failed belongs to an item given up: it is left out, and
  // the next write after a passing fault (a full disk, say) brings back the rows
  // before it.
  std::map<int, RowTexts> rows = rows_;
  rows[index] = {BatchTableLine(BatchRowTexts(row)), BatchCsvLine(row)};
  write(std::move(rows));
}

void BatchTable::Resume(std::map<int, RowTexts> finished) {
  // A new table starts with its headers even when they cannot be written yet.
  headed_ = true;
  rows_.clear();
  write(std::move(finished));
}

std::string BatchTable::text() const {
  std::string text = headed_ ? BatchTableHeader() : std::string();
  for (const auto& [index, row] : rows_) text += row.text;
  return text;
}

void BatchTable::write(std::map<int, RowTexts> rows) {
  std::swap(rows, rows_);
  std::string text, csvText = headed_ ? BatchCsvHeader() : std::string();
  try {
    text = this->text();
    for (const auto& [index, row] : rows_) csvText += row.csv;
    AtomicFile out(file_.string());
    out.write(text);
    out.commit();
    if (csvFile_.empty()) return;
    AtomicFile csv(csvFile_.string());
    csv.write(csvText);
    csv.commit();
  } catch (...) {
    std::swap(rows, rows_);
    throw;
  }
}

}  // namespace zpr
