// Small fixtures for the model tests: a per-test temporary folder, raw files,
// models built in memory, and the log as lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "model/model.h"
#include "support/fake_ui.h"
#include "support/log.h"
#include "support/temp_folder.h"

namespace zpr::testing {

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::make_unique<TempFolder>(std::string("zpr-model-") + info->test_suite_name() + "-" + info->name());
    dir_ = folder_->path;
  }
  void TearDown() override { folder_.reset(); }
  std::unique_ptr<TempFolder> folder_;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path(name);
  }
  static std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path dir_;
};

inline Facet makeFacet(Vector3f a, Vector3f b, Vector3f c) {
  return {unitVector(cross(subtract(b, a), subtract(c, a))), a, b, c};
}

// A model from facets, with centroids and areas as a reader leaves them.
inline FacetModel modelOf(const std::vector<Facet>& facets) {
  FacetModel m;
  m.facets = facets;
  completeFacets(m);
  return m;
}

// A closed box [0, lx] x [0, ly] x [0, lz] with outward winding: 12 facets.
inline FacetModel boxModel(float lx, float ly, float lz, Vector3f origin = {}) {
  auto P = [&](int i, int j, int k) { return Vector3f{origin.x + i * lx, origin.y + j * ly, origin.z + k * lz}; };
  std::vector<Facet> f;
  auto quad = [&](Vector3f a, Vector3f b, Vector3f c, Vector3f d) {
    f.push_back(makeFacet(a, b, c));
    f.push_back(makeFacet(a, c, d));
  };
  quad(P(0, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1, 0, 0));  // bottom, -z
  quad(P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1));  // top, +z
  quad(P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1));  // front, -y
  quad(P(0, 1, 0), P(0, 1, 1), P(1, 1, 1), P(1, 1, 0));  // back, +y
  quad(P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0));  // -x
  quad(P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1));  // +x
  return modelOf(f);
}

// Binary STL bytes of facets, with a foreign header (not this system's).
inline std::string binaryBytes(const std::vector<std::array<float, 12>>& records,
                               const std::string& header = "binary STL from elsewhere") {
  std::string out(84 + 50 * records.size(), '\0');
  std::memcpy(out.data(), header.data(), std::min<std::size_t>(header.size(), 80));
  std::int32_t n = static_cast<std::int32_t>(records.size());
  std::memcpy(out.data() + 80, &n, 4);
  for (std::size_t i = 0; i < records.size(); ++i) std::memcpy(out.data() + 84 + 50 * i, records[i].data(), 48);
  return out;
}

// The session after a successful load, as the tests expect it.
inline void expectModelConsistent(const FacetModel& m) {
  ASSERT_EQ(m.centroids.size(), m.facets.size());
  ASSERT_EQ(m.facetColors.size(), m.facets.size());
  ASSERT_EQ(m.areas.size(), m.facets.size());
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    Vector3f c = facetCentroid(m.facets[i]);
    EXPECT_NEAR(m.centroids[i].x, c.x, 1e-3f) << "facet " << i;
    EXPECT_NEAR(m.centroids[i].y, c.y, 1e-3f) << "facet " << i;
    EXPECT_NEAR(m.centroids[i].z, c.z, 1e-3f) << "facet " << i;
    EXPECT_NEAR(m.areas[i], facetArea(m.facets[i]), 1e-3f * (1 + m.areas[i])) << "facet " << i;
  }
}

}  // namespace zpr::testing
