// Model transforms and the two model dialogs.
#include <cmath>
#include <tuple>

#include "app/dialogs.h"
#include "support/model_fixture.h"

namespace zpr::testing {
namespace {

// A normalised, deliberately asymmetric model: a box off the origin.
Session loadedSession() {
  // The session is put together by hand here, without a file or a dialog, so the steps of a load
  // are repeated in order: facets, then bounds, then normalising, and last the state that marks a
  // model as loaded.
  Session s;
  s.model = boxModel(3, 2, 1, {-1.25f, -0.5f, -0.75f});
  // The bounds are grown over all three vertices of each facet before the model is normalised.
  // Three different edge lengths keep an exchange of two axes from going unnoticed.
  for (const Facet& f : s.model.facets)
    for (Vector3f v : {f.v1, f.v2, f.v3}) updateBounds(s.modelValues, v);
  normalizeLoadedModel(s);
  s.uiState = UiState::ModelLoaded;
  return s;
}

// Every facet's winding agrees with its normal (outward for the closed box).
void expectWindingMatchesNormals(const FacetModel& m) {
  // By the right-hand rule the cross product of the two edges points to the side from which v1,
  // v2, v3 run counter-clockwise. The strict comparison also rejects a facet with no area or a
  // zero normal.
  for (const Facet& f : m.facets) EXPECT_GT(dot(cross(subtract(f.v2, f.v1), subtract(f.v3, f.v1)), f.normal), 0);
}

TEST(ChangeAxes, EachChangeTwiceGivesBackTheModelBitForBit) {
  // Each change is its own inverse, a swap of two axes or a change of one sign. Neither rounds, so
  // exact equality can be asked for after the second call.
  for (AxisChange change : kAxisChanges) {
    SCOPED_TRACE(AxisChangeName(change));
    Session s = loadedSession();
    const FacetModel before = s.model;
    const ModelValues values = s.modelValues;
    changeAxes(s, change);
    // Without this check a change that did nothing would pass the round trip below.
    EXPECT_NE(s.model, before);
    // A swap or a mirroring turns a right-handed system into a left-handed one, so the vertex
    // order has to be reversed as well or the facets would face inward.
    expectWindingMatchesNormals(s.model);
    changeAxes(s, change);
    EXPECT_EQ(s.model, before);
    EXPECT_EQ(s.modelValues.boundsMin, values.boundsMin);
    EXPECT_EQ(s.modelValues.boundsMax, values.boundsMax);
  }
}

TEST(ChangeAxes, MovesPointsAndBoundsAsNamed) {
  struct Case {
    const char* name;       // the change as a script names it
    Vector3f point, moved;  // (1, 2, 3) and where it goes
    Vector3f lo, hi;        // bounds (-1, -2, -3)..(4, 5, 6) afterwards
  };
  // A mirrored axis negates its bounds and also exchanges them: for "-x" the range -1..4 becomes
  // -4..1, so the minimum stays below the maximum. A swap only exchanges the two ranges.
  const Case cases[] = {
      {"xy", {1, 2, 3}, {2, 1, 3}, {-2, -1, -3}, {5, 4, 6}},  {"yz", {1, 2, 3}, {1, 3, 2}, {-1, -3, -2}, {4, 6, 5}},
      {"zx", {1, 2, 3}, {3, 2, 1}, {-3, -2, -1}, {6, 5, 4}},  {"-x", {1, 2, 3}, {-1, 2, 3}, {-4, -2, -3}, {1, 5, 6}},
      {"-y", {1, 2, 3}, {1, -2, 3}, {-1, -5, -3}, {4, 2, 6}}, {"-z", {1, 2, 3}, {1, 2, -3}, {-1, -2, -6}, {4, 5, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AxisChange> change = AxisChangeFromName(c.name);
    ASSERT_TRUE(change);
    Session s;
    // The normal comes first in a Facet, then v1, v2 and v3. Only v1 carries the point, so the
    // place where it turns up afterwards shows the new vertex order.
    s.model = modelOf({Facet{c.point, c.point, {0, 0, 0}, {0, 0, 0}}});
    s.model.centroids[0] = c.point;
    // These bounds deliberately do not fit the single facet. The expected values can only come
    // from transforming the bounds themselves, not from measuring the vertices again.
    s.modelValues.boundsMin = {-1, -2, -3};
    s.modelValues.boundsMax = {4, 5, 6};
    changeAxes(s, *change);
    const Facet& f = s.model.facets[0];
    EXPECT_EQ(f.normal, c.moved);
    EXPECT_EQ(f.v3, c.moved);  // v1 went to v3: the winding is reversed
    EXPECT_EQ(f.v1, (Vector3f{0, 0, 0}));
    EXPECT_EQ(s.model.centroids[0], c.moved);
    EXPECT_EQ(s.modelValues.boundsMin, c.lo);
    EXPECT_EQ(s.modelValues.boundsMax, c.hi);
  }
}

TEST(ChangeAxes, NamesReadBackAndNoOtherTextNamesAChange) {
  for (AxisChange change : kAxisChanges) EXPECT_EQ(AxisChangeFromName(AxisChangeName(change)), change);
  // Names match exactly: reversed letters, another case, a missing or different sign and a
  // trailing blank are all refused.
  for (const char* text : {"yx", "XY", "x", "+x", "-X", "", "xy "})
    EXPECT_EQ(AxisChangeFromName(text), std::nullopt) << '"' << text << '"';
}

TEST(InvertCommands, NormalsLeaveVerticesAndFacetsLeaveNormals) {
  Session s = loadedSession();
  FakeUi ui;
  const FacetModel before = s.model;
  CmdInvertNormals(s, ui);
  for (std::size_t i = 0; i < before.facets.size(); ++i) {
    EXPECT_EQ(s.model.facets[i].v1, before.facets[i].v1);
    EXPECT_EQ(s.model.facets[i].normal, scale(before.facets[i].normal, -1));
  }
  // The second inversion gives the first normals back, so the effect of inverting the facets can
  // be compared with the untouched copy.
  CmdInvertNormals(s, ui);
  CmdInvertFacets(s, ui);
  for (std::size_t i = 0; i < before.facets.size(); ++i) {
    EXPECT_EQ(s.model.facets[i].normal, before.facets[i].normal);
    EXPECT_EQ(s.model.facets[i].v1, before.facets[i].v3);
    EXPECT_EQ(s.model.facets[i].v3, before.facets[i].v1);
    EXPECT_EQ(s.model.centroids[i], before.centroids[i]);
  }
  EXPECT_TRUE(ui.noticed(Notice::ModelList));
  EXPECT_TRUE(ui.noticed(Notice::Redraw));
  EXPECT_FALSE(ui.busy);
  EXPECT_EQ(s.uiState, UiState::ModelLoaded);
}

// ---- Attitude ----------------------------------------------------------------------

TEST(Attitude, RotationSensesFollowRollPitchYaw) {
  struct Case {
    std::array<int, 3> angles;
    Vector3f from, to;
  };
  // Positive angles turn right-handed about x, y and z, in the order roll, pitch, yaw. A pitch of
  // 90 therefore takes x to -z, not to +z.
  const Case cases[] = {
      {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
      {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
      // Roll first, then pitch, then yaw: (0,1,0) -> roll 90 -> (0,0,1) -> pitch 90 -> (1,0,0) -> yaw 90 -> (0,1,0)
      {{90, 90, 90}, {0, 1, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    Session s;
    FakeUi ui;
    // With three equal vertices the centroid is the same point, so one expected vector serves the
    // normal, the vertices and the centroid.
    s.model = modelOf({Facet{c.from, c.from, c.from, c.from}});
    attitudeOpen(s);
    for (int axis = 0; axis < 3; ++axis) attitudeChange(s, ui, axis, c.angles[axis]);
    const Facet& f = s.model.facets[0];
    for (Vector3f v : {f.normal, f.v1, f.v2, f.v3, s.model.centroids[0]}) {
      // A tolerance is needed because the cosine of 90 degrees does not come out as exactly zero
      // in floating point.
      EXPECT_NEAR(v.x, c.to.x, 1e-6f);
      EXPECT_NEAR(v.y, c.to.y, 1e-6f);
      EXPECT_NEAR(v.z, c.to.z, 1e-6f);
    }
  }
}

TEST(Attitude, ClosingAtZeroAnglesLeavesTheModelBitForBit) {
  Session s = loadedSession();
  // Float comparison treats -0.0 and 0.0 as equal, so the lost sign would escape an ordinary
  // equality check; signbit looks at it separately below.
  s.model.facets[0].v1 = {-0.0f, 10, 10};
  FakeUi ui;
  const FacetModel before = s.model;
  {
    // A rotation by zero angles is not the identity on signed zeros.
    Session zero;
    zero.model = zero.modelBackup = before;
    rotateModel(zero);
    ASSERT_FALSE(std::signbit(zero.model.facets[0].v1.x));
  }
  // The angles pass through 30 and -20, a reset and a pitch of 10 before ending at zero. The model
  // has been rotated by then, so closing must leave the opening facets and not the result of a
  // zero rotation.
  ui.attitudeScript = [&] {
    attitudeChange(s, ui, 0, 30);
    attitudeChange(s, ui, 2, -20);
    attitudeReset(s, ui);
    attitudeChange(s, ui, 1, 10);
    attitudeChange(s, ui, 1, 0);
  };
  CmdChangeAngles(s, ui);
  EXPECT_EQ(s.model, before);
  EXPECT_TRUE(std::signbit(s.model.facets[0].v1.x));
  // The backup serves only while the dialog is open and is emptied on closing.
  EXPECT_EQ(s.modelBackup, FacetModel{});
  EXPECT_EQ(s.uiState, UiState::AnglesSet);  // also when nothing was rotated
  for (const auto& line : logLines(s)) EXPECT_NE(line.rfind("Roll", 0), 0u);
}

TEST(Attitude, ClosingAtAnglesRotatesFromTheOpeningModelAndLogsThem) {
  Session s = loadedSession();
  FakeUi ui;
  const FacetModel before = s.model;
  ui.attitudeScript = [&] {
    attitudeChange(s, ui, 0, 50);  // intermediate positions do not accumulate
    attitudeChange(s, ui, 0, 10);
    attitudeChange(s, ui, 1, -5);
    attitudeChange(s, ui, 2, 30);
  };
  CmdChangeAngles(s, ui);
  // The expected model is turned once, from the same opening facets and by the final angles. Roll
  // counts as 10, not 50 + 10 = 60, and since the calculation is the same the results can be
  // compared exactly.
  Session expected;
  expected.model = before;
  expected.modelBackup = before;
  expected.modelValues.attitudeAngles = {10, -5, 30};
  rotateModel(expected);
  EXPECT_EQ(s.model.facets, expected.model.facets);
  EXPECT_EQ(s.model.centroids, expected.model.centroids);
  EXPECT_EQ(s.model.areas, before.areas);  // areas are not touched
  EXPECT_EQ(logLines(s).back(), "Roll, Pitch, Yaw Angles (deg) : 10, -5, 30");
  EXPECT_EQ(s.modelBackup, FacetModel{});
  EXPECT_EQ(s.uiState, UiState::AnglesSet);
}

// ---- Ground ------------------------------------------------------------------------

TEST(Ground, MovesTheLowestVertexOntoTheTunnelFloorAndLogsIt) {
  Session s;
  FakeUi ui;
  s.model = boxModel(80, 80, 100, {-40, -40, -60});  // centred in x, y; lowest z = -60
  // With this diameter one model unit is logged as 0.01 m: the floor at -125 reads -1.250 and the
  // shift of -65 reads -0.650.
  s.modelValues.modelDiameter = 2.4f;
  resetViewAndGrid(s);
  s.uiState = UiState::AnglesSet;
  const FacetModel before = s.model;
  CmdGroundModel(s, ui);
  for (std::size_t i = 0; i < before.facets.size(); ++i) {
    // The lowest vertex goes from -60 to -125, a shift of -65 along z alone. Whole numbers of this
    // size are exact in a float, so no tolerance is needed.
    EXPECT_EQ(s.model.facets[i].v1.z, before.facets[i].v1.z - 65);
    EXPECT_EQ(s.model.facets[i].v2.x, before.facets[i].v2.x);
    EXPECT_EQ(s.model.centroids[i].z, before.centroids[i].z - 65);
  }
  float lowest = 0;
  for (const Facet& f : s.model.facets) lowest = std::min({lowest, f.v1.z, f.v2.z, f.v3.z});
  EXPECT_EQ(lowest, -125.0f);
  const std::vector<std::string> log = {"Ground Plane (m) : z = -1.250", "Model Center (m) : 0.000, 0.000, -0.650"};
  EXPECT_EQ(logLines(s), log);
  EXPECT_EQ(s.modelValues.modelOffset, (Vector3f{0, 0, -65}));
  EXPECT_EQ(s.modelValues.groundedFlag, 1);
  EXPECT_EQ(s.modelValues.groundLayer, 100);
  EXPECT_EQ(s.modelValues.viewDistanceAddend, 100);
  EXPECT_FLOAT_EQ(s.camera.zoom, 1.0f / 200);
  EXPECT_TRUE(s.modelValues.groundPlaneShown);
  EXPECT_EQ(s.uiState, UiState::Grounded);
  EXPECT_TRUE(ui.noticed(Notice::GroundList));
  EXPECT_FALSE(ui.busy);
}

TEST(Ground, AModelAboveTheCentreLineStillStandsOnTheFloor) {
  Session s;
  FakeUi ui;
  s.model = boxModel(10, 10, 10, {0, 0, 20});  // lowest z = 20: the search starts from 0
  groundModel(s, ui);
  EXPECT_EQ(s.modelValues.modelOffset.z, -125.0f);
  EXPECT_EQ(s.model.facets[0].v1.z, 20.0f - 125.0f);
}

// ---- Colour ----------------------------------------------------------------------

TEST(Colour, ACancelledChooserKeepsTheColourAndDefaultRestoresIt) {
  Session s = loadedSession();
  FakeUi ui;
  // The chooser's answers are used in order, and nullopt stands for Cancel. A colour is packed
  // with red in the lowest byte, then green, then blue, so this one unpacks to 64, 128, 255.
  ui.colors = {std::nullopt, 255u * 65536u + 128u * 256u + 64u};
  CmdChangeColor(s, ui);
  EXPECT_EQ(std::tie(s.model.red, s.model.green, s.model.blue), std::make_tuple(155, 155, 255));
  CmdChangeColor(s, ui);
  EXPECT_EQ(std::tie(s.model.red, s.model.green, s.model.blue), std::make_tuple(64, 128, 255));
  EXPECT_TRUE(ui.noticed(Notice::ModelList));
  CmdDefaultColor(s, ui);
  EXPECT_EQ(std::tie(s.model.red, s.model.green, s.model.blue), std::make_tuple(155, 155, 255));
}

// ---- Dimensions & Units ------------------------------------------------------------

Session withExtents(float x, float y, float z) {
  Session s;
  s.modelValues.modelLength = x;
  s.modelValues.modelWidth = y;
  s.modelValues.modelHeight = z;
  s.modelValues.modelDiameter = 2;
  return s;
}

TEST(DimensionsDialog, MillimetresWithoutAnEditScaleEverythingByAThousandth) {
  Session s = withExtents(2000, 1000, 500);
  DimensionsDialogState d = dimensionsOpen(s);
  EXPECT_EQ(d.unitIndex, 2);
  EXPECT_EQ(d.boxText, (std::array<std::string, 3>{"2000.00000", "1000.00000", "500.00000"}));
  EXPECT_FALSE(d.closesAtOnce);
  // Index 2, the opening choice, is metres and index 0 is millimetres. Only the unit changes here,
  // so closing multiplies the three extents and the diameter by 0.001.
  d.unitIndex = 0;
  dimensionsClose(s, d);
  EXPECT_FLOAT_EQ(s.modelValues.modelLength, 2);
  EXPECT_FLOAT_EQ(s.modelValues.modelWidth, 1);
  EXPECT_FLOAT_EQ(s.modelValues.modelHeight, 0.5f);
  EXPECT_FLOAT_EQ(s.modelValues.modelDiameter, 0.002f);
}

TEST(DimensionsDialog, TypingALengthKeepsTheProportions) {
  Session s = withExtents(2000, 1000, 500);
  DimensionsDialogState d = dimensionsOpen(s);
  // The typed 4 against the opening 2000 gives a ratio of 0.002, which the other two boxes follow:
  // 1000 becomes 2 and 500 becomes 1. On closing, the diameter takes the same ratio.
  dimensionsValidate(d, 0, "4");
  EXPECT_EQ(d.boxText, (std::array<std::string, 3>{"4.00000", "2.00000", "1.00000"}));
  dimensionsClose(s, d);  // metres
  EXPECT_FLOAT_EQ(s.modelValues.modelLength, 4);
  EXPECT_FLOAT_EQ(s.modelValues.modelHeight, 1);
  EXPECT_FLOAT_EQ(s.modelValues.modelDiameter, 2 * 0.002f);
}

TEST(DimensionsDialog, TypedSizesAreRoundedAndClamped) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  // Sizes are held between 0.00001 and 1000000 and rounded to five decimals. Text without a number
  // counts as too small, a number beyond the range of a double goes to the upper limit, and blanks
  // before or text after a number are ignored.
  const Case cases[] = {{"0", "0.00001"},        {"-3", "0.00001"},     {"2000000", "1000000.00000"},
                        {"1e400", "1000000.00000"}, {"abc", "0.00001"}, {"1.234567", "1.23457"},
                        {"  2.5 m", "2.50000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s = withExtents(10, 5, 1);
    DimensionsDialogState d = dimensionsOpen(s);
    dimensionsValidate(d, 1, c.typed);
    EXPECT_EQ(d.boxText[1], c.shown);
    // The ratio follows the rounded and clamped size in the box, not the typed text: 1.234567 is
    // shown as 1.23457, and divided by the opening width of 5 it gives 0.246914.
    EXPECT_DOUBLE_EQ(d.ratio, std::stod(c.shown) / 5);
  }
}

TEST(DimensionsDialog, AFlatModelSkipsTheDialogAndKeepsItsFileUnits) {
  // One extent of zero is enough to make the model flat. The dialog then asks to be closed at
  // once, and the close that follows must leave the sizes and the diameter unscaled.
  Session s = withExtents(3, 2, 0);
  DimensionsDialogState d = dimensionsOpen(s);
  EXPECT_TRUE(d.closesAtOnce);
  dimensionsClose(s, d);
  EXPECT_EQ(s.modelValues.modelLength, 3);
  EXPECT_EQ(s.modelValues.modelDiameter, 2);
}

}  // namespace
}  // namespace zpr::testing
