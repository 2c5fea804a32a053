/*
 * Hand-built SDL events go into an SDLInputMapper, and the tests check the touch batches, texts,
 * keys and scrolls its callbacks report. The last two tests check SDLBackend's choice of density
 * and its letterbox arithmetic. Modifiers reach the mapper in two ways: SDL's global state for the
 * mouse and wheel, whose events carry none, and the event's own field for keys. That state and the
 * main run loop with its clock are shared by the whole process, so the fixture sets them before
 * each test and puts them back after it.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kit/backend/sdl/SDLBackend.h"
#include "kit/backend/sdl/SDLInputMapper.h"
#include "kit/foundation/RunLoop.h"

namespace {

using kit::SDLInputMapper;
using kit::TouchChange;
using kit::TouchPhase;

// SDL_Event is a union, so it is zeroed first; otherwise fields the test leaves alone would hold
// garbage. Positions are window pixels: at the fixture's scale of 2, (100, 200) is the point (50,
// 100).
SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.button.which = which;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// The precise fields stay 0, so a whole notch is carried by wheel.y alone and must still count as
// a full step. A test that wants part of a notch sets preciseY itself.
SDL_Event wheel(int steps, int x, int y) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = steps;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  return e;
}

// Finger positions are fractions of the window, not pixels: 0.25 across a screen 400 points wide
// is 100.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// The modifiers travel in the event; SDL's global state stays KMOD_NONE in the test that passes
// them this way.
SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = 0) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

double distance(const TouchChange& a, const TouchChange& b) {
  return std::hypot(a.location.x - b.location.x, a.location.y - b.location.y);
}

// No onScroll is set here. A test that expects a plain wheel to scroll must install its own, and
// without one the wheel is refused.
class SDLInputMapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::RunLoop::main().reset();
    kit::RunLoop::main().setClock(std::make_shared<kit::VirtualClock>());
    SDL_SetModState(KMOD_NONE);
    mapper.setScale(2);  // two window pixels per point
    mapper.setPointSize({400, 800});
    mapper.onTouches = [this](const std::vector<TouchChange>& c) { batches.push_back(c); };
    mapper.onText = [this](const std::string& t) { texts.push_back(t); };
    mapper.onKey = [this](const kit::KeyEvent& k) { keys.push_back(k); };
  }
  // The run loop and SDL's modifier state outlive the fixture, so a virtual clock or a held
  // modifier left here would reach whatever test runs next.
  void TearDown() override {
    SDL_SetModState(KMOD_NONE);
    kit::RunLoop::main().reset();
    kit::RunLoop::main().setClock(std::make_shared<kit::SteadyClock>());
  }

  SDLInputMapper mapper;
  // One outer entry per onTouches call, holding the touches that changed together: one for a mouse
  // drag, two for a made-up finger pair.
  std::vector<std::vector<TouchChange>> batches;
  std::vector<std::string> texts;
  std::vector<kit::KeyEvent> keys;
};

TEST_F(SDLInputMapperTest, MouseIsOneFingerAndTouchMadeMouseEventsAreIgnored) {
  mapper.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200));
  mapper.handle(mouseMotion(120, 260));
  // What SDL makes up from a touch screen must not count a second time.
  EXPECT_FALSE(mapper.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_TOUCH_MOUSEID)));
  EXPECT_FALSE(mapper.handle(mouseMotion(7, 7, SDL_TOUCH_MOUSEID)));
  mapper.handle(mouseButton(SDL_MOUSEBUTTONUP, 120, 260));
  // A motion without a button down is no touch.
  mapper.handle(mouseMotion(10, 10));
  // The whole list is compared, so a batch from the touch-made events or from the last, buttonless
  // motion would show as an extra entry. The id is 1 because each test has a fresh mapper.
  const std::vector<std::vector<TouchChange>> expected = {
      {{1, TouchPhase::Began, {50, 100}}},
      {{1, TouchPhase::Moved, {60, 130}}},
      {{1, TouchPhase::Ended, {60, 130}}},
  };
  EXPECT_EQ(batches, expected);
  EXPECT_FALSE(mapper.active());
}

TEST_F(SDLInputMapperTest, TouchDevicesGiveOneTouchPerFinger) {
  mapper.handle(finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f));
  mapper.handle(finger(SDL_FINGERDOWN, 99, 0.75f, 0.5f));
  mapper.handle(finger(SDL_FINGERMOTION, 99, 0.5f, 0.25f));
  mapper.handle(finger(SDL_FINGERUP, 77, 0.25f, 0.5f));
  EXPECT_FALSE(mapper.handle(finger(SDL_FINGERUP, 12345, 0, 0))) << "a finger never seen going down";
  mapper.handle(finger(SDL_FINGERUP, 99, 0.5f, 0.25f));
  // Two downs, one motion and two ups make five; the unknown finger must add none. This is an
  // ASSERT because the lines below index into the list.
  ASSERT_EQ(batches.size(), 5u);
  // The ids are read back rather than compared with 77 and 99: the test asks only that they differ
  // and stay with their finger until it lifts.
  const int a = batches[0][0].id, b = batches[1][0].id;
  EXPECT_NE(a, b);
  EXPECT_EQ(batches[0][0], (TouchChange{a, TouchPhase::Began, {100, 400}}));
  EXPECT_EQ(batches[2][0], (TouchChange{b, TouchPhase::Moved, {200, 200}}));
  EXPECT_EQ(batches[3][0], (TouchChange{a, TouchPhase::Ended, {100, 400}}));
  EXPECT_EQ(batches[4][0], (TouchChange{b, TouchPhase::Ended, {200, 200}}));
  EXPECT_FALSE(mapper.active());
}

TEST_F(SDLInputMapperTest, ModifierWheelMakesPinchAndRotationAroundThePointer) {
  struct Case {
    const char* what;
    SDL_Keymod mod;
    int steps;
    double spreadRatio;  // finger distance after / before
    double turn;         // radians the finger pair turned
    bool endByKey;       // released modifier instead of resting
  };
  const Case cases[] = {
      {"ctrl wheel up zooms in", KMOD_LCTRL, 3, std::pow(SDLInputMapper::kPinchStep, 3), 0, false},
      {"ctrl wheel down zooms out", KMOD_LCTRL, -2, std::pow(SDLInputMapper::kPinchStep, -2), 0, true},
      {"shift wheel rotates", KMOD_LSHIFT, 2, 1, 2 * SDLInputMapper::kRotateStep, false},
      {"shift wheel back", KMOD_LSHIFT, -1, 1, -SDLInputMapper::kRotateStep, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    batches.clear();
    SDL_SetModState(c.mod);
    const int step = c.steps > 0 ? 1 : -1;
    // Sends single notches in the sign's direction: for -2, i runs 0, -1 and stops. The pointer at
    // pixel (300, 500) is the point (150, 250).
    for (int i = 0; i != c.steps; i += step) mapper.handle(wheel(step, 300, 500));
    // The last case sends just one notch, so that notch alone has to produce both the Began batch
    // and a Moved one.
    ASSERT_GE(batches.size(), 2u);
    const auto& began = batches.front();
    ASSERT_EQ(began.size(), 2u);
    EXPECT_EQ(began[0].phase, TouchPhase::Began);
    EXPECT_EQ(began[1].phase, TouchPhase::Began);
    // Centred on the pointer, in points.
    EXPECT_NEAR((began[0].location.x + began[1].location.x) / 2, 150, 1e-9);
    EXPECT_NEAR((began[0].location.y + began[1].location.y) / 2, 250, 1e-9);
    const auto& last = batches.back();
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].phase, TouchPhase::Moved);
    // Each notch multiplies the distance by kPinchStep, so three up give its cube and two down its
    // inverse square. A rotation keeps the ratio at 1.
    EXPECT_NEAR(distance(last[0], last[1]) / distance(began[0], began[1]), c.spreadRatio, 1e-9);
    // Direction from the first finger to the second. It relies on both batches listing the pair in
    // the same order; swapped fingers would read as half a turn.
    auto angle = [](const std::vector<TouchChange>& t) {
      return std::atan2(t[1].location.y - t[0].location.y, t[1].location.x - t[0].location.x);
    };
    EXPECT_NEAR(angle(last) - angle(began), c.turn, 1e-9);
    EXPECT_NEAR((last[0].location.x + last[1].location.x) / 2, 150, 1e-9);
    EXPECT_TRUE(mapper.active());

    batches.clear();
    if (c.endByKey) {
      SDL_SetModState(KMOD_NONE);
      // The global state is cleared before the key-up is handled, so the mapper sees the modifier
      // as already released.
      mapper.handle(key(SDL_KEYUP, c.mod == KMOD_LCTRL ? SDLK_LCTRL : SDLK_LSHIFT));
    } else {
      // The clock has not moved since the last notch, so 0.9 of the rest falls short of it, and
      // the further 0.2 makes 1.1 and passes it.
      kit::RunLoop::main().advance(SDLInputMapper::kWheelRest * 0.9);
      EXPECT_TRUE(batches.empty()) << "still pinching while the wheel turns";
      kit::RunLoop::main().advance(SDLInputMapper::kWheelRest * 0.2);
    }
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0][0].phase, TouchPhase::Ended);
    EXPECT_EQ(batches[0][1].phase, TouchPhase::Ended);
    EXPECT_FALSE(mapper.active());
    // After a release by key, a rest timer still pending could fire here and lift the same fingers
    // again.
    kit::RunLoop::main().advance(1);
    EXPECT_EQ(batches.size(), 1u) << "the fingers lift once";
    SDL_SetModState(KMOD_NONE);
  }
  // A plain wheel is no gesture.
  batches.clear();
  // Refused because no modifier is held and the fixture sets no onScroll; the next test sends the
  // same wheel with onScroll set and it is taken.
  EXPECT_FALSE(mapper.handle(wheel(1, 300, 500)));
  EXPECT_TRUE(batches.empty());
}

// The wheel alone scrolls what is under the pointer: a notch up shows what lies above (a
// negative offset change), a touchpad's part of a notch scrolls part of the step, sideways
// scrolls go sideways; no finger is made up. A wheel during a drag is left alone.
TEST_F(SDLInputMapperTest, PlainWheelScrollsUnderThePointer) {
  std::vector<std::pair<kit::Point, kit::Point>> scrolls;
  mapper.onScroll = [&](kit::Point at, kit::Point delta) { scrolls.emplace_back(at, delta); };
  EXPECT_TRUE(mapper.handle(wheel(1, 300, 500)));
  EXPECT_TRUE(mapper.handle(wheel(-2, 300, 500)));
  SDL_Event half = wheel(0, 100, 100);
  // wheel.y is 0 here, so the scroll can come only from the precise value: -0.5 gives +0.5 of a
  // step.
  half.wheel.preciseY = -0.5f;
  EXPECT_TRUE(mapper.handle(half));
  SDL_Event side = wheel(0, 100, 100);
  side.wheel.x = 1;
  EXPECT_TRUE(mapper.handle(side));
  SDL_Event flipped = wheel(1, 100, 100);
  // Flipped reverses the sign: one step up gives -s normally and +s here.
  flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  EXPECT_TRUE(mapper.handle(flipped));
  const double s = SDLInputMapper::kWheelScrollStep;
  const std::vector<std::pair<kit::Point, kit::Point>> expected = {
      {{150, 250}, {0, -s}}, {{150, 250}, {0, 2 * s}}, {{50, 50}, {0, 0.5 * s}}, {{50, 50}, {s, 0}}, {{50, 50}, {0, s}}};
  EXPECT_EQ(scrolls, expected);
  EXPECT_TRUE(batches.empty());
  // With a finger down the wheel must return false and add no scroll, which the unchanged count
  // below confirms.
  mapper.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200));
  EXPECT_FALSE(mapper.handle(wheel(1, 100, 200)));
  mapper.handle(mouseButton(SDL_MOUSEBUTTONUP, 100, 200));
  EXPECT_EQ(scrolls.size(), expected.size());
}

TEST_F(SDLInputMapperTest, AltDragMovesTwoFingersTogether) {
  // Alt has to be set before the press, since the press decides whether the drag has one finger or
  // two.
  SDL_SetModState(KMOD_LALT);
  mapper.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 200, 200));
  SDL_SetModState(KMOD_NONE);  // releasing Alt mid-drag keeps both fingers down
  mapper.handle(mouseMotion(260, 220));
  mapper.handle(mouseButton(SDL_MOUSEBUTTONUP, 260, 220));
  ASSERT_EQ(batches.size(), 3u);
  const TouchPhase phases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(batches[i].size(), 2u);
    EXPECT_EQ(batches[i][0].phase, phases[i]);
    EXPECT_EQ(batches[i][1].phase, phases[i]);
    EXPECT_NE(batches[i][0].id, batches[i][1].id);
  }
  for (int f = 0; f < 2; ++f) {
    // The pointer moved (60, 20) pixels, which is (30, 10) points. Both fingers move by the same
    // amount, so the drag neither pinches nor turns.
    EXPECT_EQ(batches[1][f].location - batches[0][f].location, (kit::Point{30, 10}));
  }
}

TEST_F(SDLInputMapperTest, CancelLiftsEveryFinger) {
  mapper.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));
  mapper.handle(finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
  batches.clear();
  mapper.cancelAll();
  std::vector<int> cancelled;
  // Counts over all batches, so the two cancels may come in one call or in two.
  for (const auto& b : batches)
    for (const auto& c : b) {
      EXPECT_EQ(c.phase, TouchPhase::Cancelled);
      cancelled.push_back(c.id);
    }
  EXPECT_EQ(cancelled.size(), 2u);
  EXPECT_FALSE(mapper.active());
  batches.clear();
  mapper.handle(mouseButton(SDL_MOUSEBUTTONUP, 10, 10));
  EXPECT_TRUE(batches.empty()) << "no end for a cancelled touch";
}

TEST_F(SDLInputMapperTest, TextAndNamedKeys) {
  SDL_Event text;
  std::memset(&text, 0, sizeof text);
  text.type = SDL_TEXTINPUT;
  // The two escaped bytes are one accented letter in UTF-8; the text must come through as the same
  // bytes, unsplit.
  std::strcpy(text.text.text, "h\xC3\xA9");
  mapper.handle(text);
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    kit::KeyCode code;
  };
  const Case cases[] = {
      {SDLK_BACKSPACE, 0, kit::KeyCode::Backspace}, {SDLK_RETURN, 0, kit::KeyCode::Return},
      {SDLK_KP_ENTER, 0, kit::KeyCode::Return},     {SDLK_ESCAPE, 0, kit::KeyCode::Escape},
      {SDLK_LEFT, KMOD_LSHIFT, kit::KeyCode::Left}, {SDLK_RIGHT, 0, kit::KeyCode::Right},
      {SDLK_UP, 0, kit::KeyCode::Up},               {SDLK_DOWN, KMOD_LCTRL, kit::KeyCode::Down},
      {SDLK_DELETE, 0, kit::KeyCode::Delete},
      // The undo and redo commands.
      {SDLK_z, KMOD_LCTRL, kit::KeyCode::Undo},
      {SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, kit::KeyCode::Redo},
      {SDLK_y, KMOD_LCTRL, kit::KeyCode::Redo},
      {SDLK_z, KMOD_LGUI, kit::KeyCode::Undo},
      // Save.
      {SDLK_s, KMOD_LCTRL, kit::KeyCode::Save},
      {SDLK_s, KMOD_LGUI, kit::KeyCode::Save},
  };
  // Each row must yield exactly one key event, because the checks below pair keys[i] with
  // cases[i].
  for (const auto& c : cases) EXPECT_TRUE(mapper.handle(key(SDL_KEYDOWN, c.sym, c.mod)));
  // Printable keys arrive as text, not as keys; so do Z and Y without Ctrl.
  EXPECT_FALSE(mapper.handle(key(SDL_KEYDOWN, SDLK_a)));
  EXPECT_FALSE(mapper.handle(key(SDL_KEYDOWN, SDLK_z, KMOD_LSHIFT)));
  EXPECT_FALSE(mapper.handle(key(SDL_KEYDOWN, SDLK_y)));
  EXPECT_FALSE(mapper.handle(key(SDL_KEYDOWN, SDLK_s)));
  EXPECT_EQ(texts, std::vector<std::string>{"h\xC3\xA9"});
  // Also proves that the four refused keys above reported no key event.
  ASSERT_EQ(keys.size(), std::size(cases));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].key, cases[i].code);
    EXPECT_EQ(keys[i].modifiers.shift, (cases[i].mod & KMOD_SHIFT) != 0);
    // KMOD_CTRL covers the left and right keys but not the GUI key, so the GUI rows give Undo and
    // Save with control false.
    EXPECT_EQ(keys[i].modifiers.control, (cases[i].mod & KMOD_CTRL) != 0);
  }
  EXPECT_TRUE(batches.empty());
}

}  // namespace

namespace {

TEST(SDLBackendDensityTest, DesktopDensityOverrideAndFit) {
  struct Case {
    const char* what;
    double dpi;
    const char* override;
    kit::Size points, usable;
    double expect;
  };
  // The phone at the limit of 4 is 1656 x 2944, still inside 4000 x 4000, so fitting never affects
  // the rows that use big.
  const kit::Size phone{414, 736}, big{4000, 4000};
  // The rows agree with DPI / 96 taken to the nearest half and held between 1 and 4: 163 / 96 is
  // about 1.7, giving 1.5. Only fitting the display goes below 1: 984 / 1366 is about 0.72. A
  // usable size of 0 x 0 sets no limit.
  const Case cases[] = {
      {"no DPI known (Xvfb)", 0, nullptr, phone, big, 1},
      {"standard desktop", 96, nullptr, phone, big, 1},
      {"high density", 192, nullptr, phone, big, 2},
      {"usual monitor stays at one", 109, nullptr, phone, big, 1},
      {"low DPI never shrinks", 72, nullptr, phone, big, 1},
      {"half steps", 163, nullptr, phone, big, 1.5},
      {"dense laptop", 282, nullptr, phone, big, 3},
      {"nonsense DPI", std::nan(""), nullptr, phone, big, 1},
      {"override wins", 96, "2", phone, big, 2},
      {"empty override ignored", 144, "", phone, big, 1.5},
      {"bad override ignored", 144, "x2", phone, big, 1.5},
      {"negative override ignored", 96, "-3", phone, big, 1},
      {"huge density limited", 2000, nullptr, phone, big, 4},
      {"tablet shrinks to fit the display", 96, nullptr, {1024, 1366}, {1280, 984}, 984.0 / 1366},
      {"unknown display size", 192, nullptr, phone, {0, 0}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(kit::SDLBackend::chooseDensity(c.dpi, c.override, c.points, c.usable), c.expect, 1e-9);
  }
}

// A window of another shape shows the screen whole in the device's shape, centred, and the
// mouse and touches land on the screen where they are seen.
TEST(SDLBackendLetterboxTest, TheScreenFitsWholeAndInputFollowsIt) {
  struct Case {
    const char* what;
    int width, height;
    kit::SDLBackend::Letterbox expect;
  };
  const kit::Size phone{414, 736};
  // The scale is the smaller of the width and height ratios, and the space left over is halved.
  // For 1280 x 1024 it is 1024 / 736, about 1.39, so the width is 576 and x is (1280 - 576) / 2 =
  // 352.
  const Case cases[] = {
      {"the device's own size", 414, 736, {0, 0, 414, 736, 1}},
      {"wider", 1280, 736, {433, 0, 414, 736, 1}},
      {"maximised", 1280, 1024, {352, 0, 576, 1024, 1024.0 / 736}},
      {"taller", 414, 1000, {0, 132, 414, 736, 1}},
      {"smaller", 207, 500, {0, 66, 207, 368, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto box = kit::SDLBackend::letterbox(phone, c.width, c.height);
    EXPECT_EQ(box.x, c.expect.x);
    EXPECT_EQ(box.y, c.expect.y);
    EXPECT_EQ(box.width, c.expect.width);
    EXPECT_EQ(box.height, c.expect.height);
    EXPECT_NEAR(box.scale, c.expect.scale, 1e-9);
    // The bottom bar's back button (38, 698 on the phone) is where the window shows it.
    SDLInputMapper mapper;
    std::vector<TouchChange> seen;
    mapper.onTouches = [&](const std::vector<TouchChange>& t) { seen.insert(seen.end(), t.begin(), t.end()); };
    mapper.setScale(box.scale);
    // The box's corner must be taken off before dividing by the scale, or a press would land off
    // by the width of the bars.
    mapper.setOrigin({double(box.x), double(box.y)});
    mapper.setWindowSize({double(c.width), double(c.height)});
    mapper.setPointSize(phone);
    const double wx = box.x + 38 * box.scale, wy = box.y + 698 * box.scale;
    // SDL gives mouse positions in whole pixels, so the point is rounded: in the maximised window
    // x is about 404.9 and becomes 405, which maps back to about 38.1.
    mapper.handle(mouseButton(SDL_MOUSEBUTTONDOWN, int(std::lround(wx)), int(std::lround(wy))));
    mapper.handle(mouseButton(SDL_MOUSEBUTTONUP, int(std::lround(wx)), int(std::lround(wy))));
    ASSERT_EQ(seen.size(), 2u);
    // One window pixel is 1 / scale points, so the tolerance is one pixel: 2 points at scale 0.5.
    // Rounding uses at most half of it.
    EXPECT_NEAR(seen[0].location.x, 38, 1 / box.scale);
    EXPECT_NEAR(seen[0].location.y, 698, 1 / box.scale);
  }
}

}  // namespace
