// Camera input and display-control rules, without a window: drags of every
// button combination, the zoom floor, the double click, arrow keys, the view
// presets with their one help message, and the lighting boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/fake_ui.h"
#include "app/camera_rules.h"
#include "app/control_rules.h"

using namespace zpr;
using namespace zpr::view;
using zpr::testing::FakeUi;

namespace {

// What one drag event changes, as differences from the camera before it.
struct CameraDelta {
  // Zoom is compared as a ratio, so its neutral value is 1 where the differences have 0.
  float panH = 0, panV = 0, rotX = 0, rotY = 0, rotZ = 0, zoomFactor = 1;
};

// Pans and angles are subtracted but zoom is divided, so an expected factor such as 1.01 holds
// whatever zoom a new Camera starts with, as long as that is not zero.
CameraDelta deltaOf(const Camera& before, const Camera& after) {
  return {after.panHorizontal - before.panHorizontal, after.panVertical - before.panVertical,
          after.rotationX - before.rotationX,         after.rotationY - before.rotationY,
          after.rotationZ - before.rotationZ,         after.zoom / before.zoom};
}

}  // namespace

TEST(CameraDrag, EachButtonCombinationMovesItsOwnValueFiveTimesFartherWhenFast) {
  struct Row {
    const char* name;
    unsigned buttons;
    // Mouse y grows downwards, so a positive dy lowers the vertical pan.
    float dx, dy;  // mouse move in pixels from (100, 100)
    CameraDelta expected;
  };
  // Only the axis with the larger move counts, and a tie goes to the vertical one: (3, 1) pans 0.5
  // horizontally and nothing vertically. The speed depends on that larger move too. Up to 15
  // pixels is slow, with steps of 0.5 pan, 1 degree or 1 percent zoom; 16 pixels is fast, with
  // 2.5, 5 degrees or 5 percent. The size of the move has no other effect, so 30 pixels turn the
  // model no farther than 16.
  const Row rows[] = {
      {"left slow right", kLeftButton, 3, 1, {0.5f, 0, 0, 0, 0, 1}},
      {"left fast right", kLeftButton, 16, 1, {2.5f, 0, 0, 0, 0, 1}},
      {"left slow left", kLeftButton, -3, 0, {-0.5f, 0, 0, 0, 0, 1}},
      {"left slow down", kLeftButton, 0, 4, {0, -0.5f, 0, 0, 0, 1}},
      {"left fast up", kLeftButton, 2, -20, {0, 2.5f, 0, 0, 0, 1}},
      {"left tie is vertical", kLeftButton, 5, 5, {0, -0.5f, 0, 0, 0, 1}},
      {"middle slow right", kMiddleButton, 2, 0, {0, 0, 0, 0, 0, 1.01f}},
      {"middle fast up", kMiddleButton, 0, -16, {0, 0, 0, 0, 0, 0.95f}},
      {"middle fast diagonal", kMiddleButton, 16, 3, {0, 0, 0, 0, 0, 1.05f}},
      {"right slow right", kRightButton, 3, 0, {0, 0, -1, 0, 0, 1}},
      {"right fast left", kRightButton, -30, 0, {0, 0, 5, 0, 0, 1}},
      {"right slow down", kRightButton, 0, 2, {0, 0, 0, -1, 0, 1}},
      {"right fast up", kRightButton, 0, -16, {0, 0, 0, 5, 0, 1}},
      {"left+right slow right", kLeftButton | kRightButton, 4, 0, {0, 0, 0, 0, 1, 1}},
      {"left+right fast up", kLeftButton | kRightButton, 0, -40, {0, 0, 0, 0, -5, 1}},
      {"left+middle moves nothing", kLeftButton | kMiddleButton, 20, 0, {0, 0, 0, 0, 0, 1}},
      {"all three move nothing", kLeftButton | kMiddleButton | kRightButton, 0, 3, {0, 0, 0, 0, 0, 1}},
      {"exactly 15 pixels is slow", kRightButton, 15, 0, {0, 0, -1, 0, 0, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new camera for each row keeps one row's movement out of the next row's differences.
    Camera c;
    c.lastMouseX = 100;
    c.lastMouseY = 100;
    // DragCamera changes the camera in place, so the state to compare with is copied first.
    const Camera before = c;
    const bool changed = DragCamera(c, r.buttons, 100 + r.dx, 100 + r.dy, 1.0f);
    const CameraDelta d = deltaOf(before, c);
    EXPECT_FLOAT_EQ(d.panH, r.expected.panH);
    EXPECT_FLOAT_EQ(d.panV, r.expected.panV);
    EXPECT_FLOAT_EQ(d.rotX, r.expected.rotX);
    EXPECT_FLOAT_EQ(d.rotY, r.expected.rotY);
    EXPECT_FLOAT_EQ(d.rotZ, r.expected.rotZ);
    EXPECT_FLOAT_EQ(d.zoomFactor, r.expected.zoomFactor);
    // The return value must be true exactly when some value moved. The rows with left+middle or
    // all three buttons therefore expect false, although they still record the mouse position.
    EXPECT_EQ(changed, d.panH != 0 || d.panV != 0 || d.rotX != 0 || d.rotY != 0 || d.rotZ != 0 ||
                           d.zoomFactor != 1);
    // A held button always records the position.
    EXPECT_EQ(c.lastMouseX, 100 + r.dx);
    EXPECT_EQ(c.lastMouseY, 100 + r.dy);
  }
}

TEST(CameraDrag, MovesWithoutAButtonKeepTheLastPositionSoANewDragComparesWithTheOldEnd) {
  Camera c;
  DragCamera(c, kLeftButton, 10, 10, 1);  // from (0, 0), slow; dx == dy: vertical dominates, moved down
  EXPECT_FLOAT_EQ(c.panVertical, -0.5f);
  EXPECT_FLOAT_EQ(c.panHorizontal, 0);
  // A move with no button held reports no change and must not store (300, 300).
  EXPECT_FALSE(DragCamera(c, kNoButton, 300, 300, 1));
  EXPECT_EQ(c.lastMouseX, 10);
  const float before = c.rotationX;
  // From (10, 10) to (40, 12) is 30 pixels right, a fast step of -5 degrees. Had the move without
  // a button been stored, the same call would run 260 pixels left and turn +5 instead.
  DragCamera(c, kRightButton, 40, 12, 1);  // 30 pixels from the end of the last drag
  EXPECT_FLOAT_EQ(c.rotationX, before - 5);
}

TEST(CameraDrag, PanStepsScaleWithTheUnitStep) {
  Camera c;
  // Two pixels right is a slow step: 0.5 times the unit step of 4 gives 2.
  DragCamera(c, kLeftButton, 2, 0, 4.0f);
  EXPECT_FLOAT_EQ(c.panHorizontal, 2.0f);
}

TEST(CameraDrag, RepeatedZoomOutNeverGoesBelowTheFloorAndZoomInHasNoLimit) {
  Camera c;
  // From i = 1 on, each call lies 20 pixels above the last one, a fast step of factor 0.95.
  // Without the floor, 499 of them would shrink the zoom to about 8e-12 of its start.
  for (int i = 0; i < 500; ++i) DragCamera(c, kMiddleButton, 0, -20.0f * i, 1);
  EXPECT_FLOAT_EQ(c.zoom, kZoomFloor);
  // After the first call each move is 20 pixels right, factor 1.05. Starting from the floor, 999
  // such steps multiply the zoom by about 1.5e21, which a float still holds.
  for (int i = 0; i < 1000; ++i) DragCamera(c, kMiddleButton, 20.0f * (i + 1), 0, 1);
  EXPECT_GT(c.zoom, 1.0f);
}

TEST(CameraDoubleClick, AlternatesCloseAndDistantViewAndAlwaysReturnsToThePictorialAngles) {
  Camera c;
  // The camera and the model values stay outside the loop because the alternation carries over
  // from one double click to the next; new ones in each pass would give the first result every
  // time.
  ModelValues mv;
  const float expectedZoom[] = {0.005f, 0.01f, 0.005f, 0.01f};
  for (float zoom : expectedZoom) {
    // The angles and pans are upset before each click, so every pass proves the reset itself and
    // not what the previous pass left behind.
    c.rotationX = 17;
    c.rotationY = -300;
    c.rotationZ = 4;
    c.panHorizontal = 3;
    c.panVertical = -2;
    DoubleClickCamera(c, mv);
    EXPECT_FLOAT_EQ(c.zoom, zoom);
    EXPECT_FLOAT_EQ(mv.viewDistanceAddend, zoom == 0.005f ? 100.0f : 0.0f);
    EXPECT_EQ(c.rotationX, 0);
    EXPECT_EQ(c.rotationY, 30);
    EXPECT_EQ(c.rotationZ, -45);
    EXPECT_EQ(c.panHorizontal, 0);
    EXPECT_EQ(c.panVertical, 0);
  }
}

TEST(CameraKeys, ArrowsPanHalfAStep) {
  Camera c;
  ArrowPan(c, ArrowKey::Right, 1);
  ArrowPan(c, ArrowKey::Right, 1);
  ArrowPan(c, ArrowKey::Left, 1);
  ArrowPan(c, ArrowKey::Down, 1);
  // Two steps right and one left leave 0.5. The vertical pan goes to -0.5 and, after two steps up,
  // to 0.5.
  EXPECT_FLOAT_EQ(c.panHorizontal, 0.5f);
  EXPECT_FLOAT_EQ(c.panVertical, -0.5f);
  ArrowPan(c, ArrowKey::Up, 1);
  ArrowPan(c, ArrowKey::Up, 1);
  EXPECT_FLOAT_EQ(c.panVertical, 0.5f);
}

TEST(ViewPresets, SetTheirAnglesClearThePansAndZoomToTheViewDistance) {
  struct Row {
    ViewPreset preset;
    float x, y, z;
  };
  const Row rows[] = {{ViewPreset::Front, 0, 0, 0},   {ViewPreset::Back, 0, 0, 180},  {ViewPreset::Left, 0, 0, 90},
                      {ViewPreset::Right, 0, 0, 270}, {ViewPreset::Top, 0, 90, 0},    {ViewPreset::Bottom, 0, 270, 0},
                      {ViewPreset::Pictorial, 0, 30, -45}};
  // Each preset runs at both view distances: an addend of 0 must give zoom 0.01 and 100 must give
  // 0.005, the same pairs the double click switches between.
  for (const float addend : {0.0f, 100.0f}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(static_cast<int>(r.preset));
      Session s;
      FakeUi ui;
      s.modelValues.viewDistanceAddend = addend;
      // Values no preset produces, so a pan or zoom left untouched would show.
      s.camera.panHorizontal = 7;
      s.camera.panVertical = -7;
      s.camera.zoom = 0.3f;
      ApplyViewPreset(s, ui, r.preset);
      EXPECT_EQ(s.camera.rotationX, r.x);
      EXPECT_EQ(s.camera.rotationY, r.y);
      EXPECT_EQ(s.camera.rotationZ, r.z);
      EXPECT_EQ(s.camera.panHorizontal, 0);
      EXPECT_EQ(s.camera.panVertical, 0);
      EXPECT_FLOAT_EQ(s.camera.zoom, addend == 0 ? 0.01f : 0.005f);
      // Stops here when no notice came, since front() on an empty vector is undefined.
      ASSERT_FALSE(ui.notices.empty());
      EXPECT_EQ(ui.notices.front(), Notice::Redraw);  // drawn before the help message
    }
  }
}

TEST(ViewPresets, TheHelpMessageComesOnceAndNeverForPictorialOrAfterAnAxisLabel) {
  {
    Session s;
    FakeUi ui;
    // Pictorial neither shows the message nor uses it up: Top, chosen next, still brings it.
    ApplyViewPreset(s, ui, ViewPreset::Pictorial);
    EXPECT_TRUE(ui.messages.empty());
    ApplyViewPreset(s, ui, ViewPreset::Top);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(ui.messages[0].title, " Ventaris  -  Help");
    EXPECT_EQ(ui.messages[0].text,
              "You can also change the View by single or double clicking the axis labels on the XYZ frame below the "
              "Grid On/Off checkbox.");
    for (ViewPreset p : {ViewPreset::Front, ViewPreset::Back, ViewPreset::Top, ViewPreset::Pictorial})
      ApplyViewPreset(s, ui, p);
    EXPECT_EQ(ui.messages.size(), 1u);
  }
  {
    Session s;
    FakeUi ui;
    // One click on an axis label uses up the pending message, so Front shows none afterwards.
    AxisLabelClicked(s, ui, 0, false);
    ApplyViewPreset(s, ui, ViewPreset::Front);
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST(AxisLabels, ClickAndDoubleClickPickOppositeViews) {
  struct Row {
    int axis;
    bool twice;
    float x, y, z;
  };
  // A single click gives the angles of Front, Right and Top for axes 0, 1 and 2; a double click
  // gives those of Back, Left and Bottom.
  const Row rows[] = {{0, false, 0, 0, 0}, {0, true, 0, 0, 180}, {1, false, 0, 0, 270},
                      {1, true, 0, 0, 90}, {2, false, 0, 90, 0}, {2, true, 0, 270, 0}};
  for (const Row& r : rows) {
    // Numbers the rows 0 to 5; a double click on axis 1 is 3.
    SCOPED_TRACE(r.axis * 2 + r.twice);
    Session s;
    FakeUi ui;
    AxisLabelClicked(s, ui, r.axis, r.twice);
    EXPECT_EQ(s.camera.rotationX, r.x);
    EXPECT_EQ(s.camera.rotationY, r.y);
    EXPECT_EQ(s.camera.rotationZ, r.z);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(s.camera.viewHelpPending);
  }
}

TEST(LightingControls, PositionBoxesRoundToEvenAndClamp) {
  // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Results stay within -1000 to
  // 1000, a number is read up to the first character that does not fit, and text without a number
  // counts as 0.
  const std::pair<const char*, int> rows[] = {{"1500", 1000}, {"-3.5", -4},   {"abc", 0},    {"", 0},
                                              {"-2000", -1000}, {"2.45", 2},  {"2.5", 2},    {"3.5", 4},
                                              {"12.34x", 12},   {"999.96", 1000}, {"-0.4", 0}};
  for (const auto& [typed, value] : rows) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(lightBoxValue(typed), value);
  }
}

TEST(LightingControls, ResetLightingRestoresIntensityAndPositionAndUpdatesTheControls) {
  Session s;
  FakeUi ui;
  IntensityChanged(s, ui, 80);
  LightBarChanged(s, ui, 0, 300);
  LightBarChanged(s, ui, 1, -20);
  LightBarChanged(s, ui, 2, 5);
  EXPECT_FLOAT_EQ(s.display.ambientLevel, 0.8f);
  // Drops the notices of the four changes above, so the counts below cover the reset alone.
  ui.notices.clear();
  ResetLighting(s, ui);
  EXPECT_FLOAT_EQ(s.display.ambientLevel, 0.5f);
  EXPECT_EQ(s.display.lightPosition, (std::array<int, 3>{-1000, 0, 1000}));
  // Exactly one is required, so a notice sent twice fails as well as a missing one.
  const auto has = [&](Notice n) { return std::count(ui.notices.begin(), ui.notices.end(), n) == 1; };
  EXPECT_TRUE(has(Notice::DisplayControls));  // the slider, the bars and their boxes
  EXPECT_TRUE(has(Notice::Lighting));
  EXPECT_EQ(ui.notices.back(), Notice::Redraw);
}

// The shell shows the session through the same pair the events set it with, so
// a value shown and moved back lands where it was.
TEST(DisplayControls, BarAndSliderValuesReadBackThroughTheirConversions) {
  // Every bar position is tried, so a rounding slip at any single value shows up.
  for (int value = kCutBarLow; value <= kCutBarHigh; ++value)
    EXPECT_EQ(cutBarValue(cutPositionOfBar(value)), value) << "cut bar " << value;
  // The bar runs against the position: its low end is 250 and its high end 1.
  EXPECT_EQ(cutPositionOfBar(kCutBarLow), 250.0f);
  EXPECT_EQ(cutPositionOfBar(kCutBarHigh), 1.0f);
  EXPECT_EQ(cutPositionOfBar(kCutBarMiddle), 125.0f);
  EXPECT_EQ(cutPositionOfBar(0), 250.0f) << "outside the bar: its end";
  EXPECT_EQ(cutPositionOfBar(400), 1.0f);

  for (int value = 0; value <= 100; ++value)
    EXPECT_EQ(transparencyOfOpacity(opacityOfTransparency(value)), value) << "transparency " << value;
  EXPECT_EQ(opacityOfTransparency(0), 1.0f);
  EXPECT_EQ(opacityOfTransparency(100), 0.0f);
  EXPECT_EQ(opacityOfTransparency(1), 0.99f) << "the float nearest to the fraction";
  // 1 - 128/255 is 0.498, which rounds to 50 percent.
  EXPECT_EQ(transparencyOfOpacity(128 / 255.0f), 50);  // a binary STL file's alpha 128
  EXPECT_EQ(transparencyOfOpacity(0.375f), 62) << "a half goes to the even percent";
  // Opacities outside 0 to 1 are held to the nearer end.
  EXPECT_EQ(transparencyOfOpacity(2.0f), 0);
  EXPECT_EQ(transparencyOfOpacity(-1.0f), 100);
}

TEST(DisplayControls, EventsRebuildTheirListsAndTheFlowOnesWaitForResults) {
  Session s;
  FakeUi ui;
  // Returns a copy of the notices from one event alone; the next run clears the original. The
  // comparisons below check their order too, with Redraw last, after the lists it draws.
  const auto run = [&](auto&& event) {
    ui.notices.clear();
    event();
    return ui.notices;
  };
  using N = std::vector<Notice>;
  EXPECT_EQ(run([&] { TransparencyChanged(s, ui, 100); }),
            (N{Notice::Lighting, Notice::ModelList, Notice::CutPlaneList, Notice::Redraw}));
  EXPECT_FLOAT_EQ(s.modelValues.opacity, 0.0f);
  EXPECT_EQ(run([&] { CutBarChanged(s, ui, 250); }), (N{Notice::CutPlaneList, Notice::Redraw}));
  EXPECT_EQ(s.display.cutPosition, 1);
  // Choosing an axis also moves the cut back to the middle, here from 1 to 125.
  EXPECT_EQ(run([&] { CutAxisChosen(s, ui, CutAxis::X); }), (N{Notice::CutPlaneList, Notice::Redraw}));
  EXPECT_EQ(s.display.cutAxis, CutAxis::X);
  EXPECT_EQ(s.display.cutPosition, 125);
  EXPECT_EQ(cutBarValue(s.display.cutPosition), kCutBarMiddle);
  EXPECT_EQ(run([&] { StreamClicked(s, ui, true); }), (N{Notice::ParticleList, Notice::Redraw}));
  EXPECT_EQ(run([&] { GridPlaneChosen(s, ui, GridPlane::ZX); }), (N{Notice::GridList, Notice::Redraw}));
  // Switching the grid on or off only redraws; choosing another plane, as above, rebuilds its
  // list.
  EXPECT_EQ(run([&] { GridClicked(s, ui, false); }), (N{Notice::Redraw}));
  // Before results the property only changes the choice.
  EXPECT_TRUE(run([&] { PropertyChosen(s, ui, 2); }).empty());
  // The choice is stored even though no notice was sent.
  EXPECT_EQ(s.display.shownProperty, 2);

  // chkBack: two-sided lighting before a test, "Bad Cells Black" once one runs.
  BackClicked(s, ui, false);
  EXPECT_FALSE(s.display.twoSidedLighting);
  BackClicked(s, ui, true);
  EXPECT_TRUE(s.display.twoSidedLighting);
  EXPECT_FALSE(s.display.badCellsBlack);
  s.uiState = UiState::Running;
  // The same call now sets the other flag and clears two-sided lighting, which was still on from
  // before the run.
  BackClicked(s, ui, true);
  EXPECT_FALSE(s.display.twoSidedLighting);
  EXPECT_TRUE(s.display.badCellsBlack);
}
