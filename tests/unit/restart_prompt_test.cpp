// The restart prompt on the simulated dialog manager: its layout, title font, colours, painting,
// answers and the drawing objects it leaves behind.
#include "updater/restart_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/win_app.h"
#include "tests/fake/test_text.h"
#include "tests/fake/updater_resources.h"

namespace {

using win::RECT;

const std::u16string kUpdater = u"C:\\Program Files\\Zelquor\\Update\\ZelquorUpdater.exe";

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}

// A world with the updater's resources and an application object, as the prompt meets them.
struct PromptWorld {
  SimulatedWindows os{kUpdater, u"\"" + kUpdater + u"\""};
  CWinApp app{os};
  PromptWorld() { AddUpdaterResources(os); }

  win::INT_PTR Show() {
    CPelmarinUpdaterDlg prompt(os);
    return prompt.DoModal();
  }
  const SimDialogWindow& Control(int id) const {
    const SimDialogWindow* window = os.WindowById(id);
    if (window == nullptr) throw std::logic_error("no control " + std::to_string(id));
    return *window;
  }
};

// --- Layout: pixels measured from the window's edges, whatever the screen's dialog units are, and
// grown with the display's scaling (the template grows with it through its dialog units).

// What the prompt's own pixel values become on a screen.
struct Scaled {
  int ruleTop, ruleHeight, messageTop, messageHeight, margin, titleFontHeight;
  int bannerWidth, bannerHeight;
};

constexpr Scaled kUnscaled = {70, 1, 80, 45, 15, 16, 500, 70};

struct ScreenCase {
  const char* name;
  SimScreen screen;
  Scaled expected;
  const char* failingCall;  // a call that fails on this screen, or null
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

SimScreen Screen(int baseX, int baseY, int frameX, int frameTop, int frameBottom, int dpi = 96) {
  SimScreen screen;
  screen.baseUnitX = baseX;
  screen.baseUnitY = baseY;
  screen.frameX = frameX;
  screen.frameTop = frameTop;
  screen.frameBottom = frameBottom;
  screen.dpi = dpi;
  return screen;
}

class PromptLayout : public testing::TestWithParam<ScreenCase> {
 protected:
  void ShowOnTheScreen(PromptWorld& world) const {
    world.os.SetScreen(GetParam().screen);
    if (GetParam().failingCall != nullptr) world.os.FailCallsNamed(GetParam().failingCall);
    world.Show();
  }
};

TEST_P(PromptLayout, PutsTheRuleUnderTheBannerAndTheMessageBelowIt) {
  const SimScreen& screen = GetParam().screen;
  const Scaled& expected = GetParam().expected;
  PromptWorld world;
  ShowOnTheScreen(world);

  const int windowWidth = (284 * screen.baseUnitX + 2) / 4 + 2 * screen.frameX;
  // The rule spans the whole window, frame included: it starts left of the client area.
  EXPECT_PRED2(SameRect, world.Control(1006).rect,
               (RECT{-screen.frameX, expected.ruleTop, -screen.frameX + windowWidth,
                     expected.ruleTop + expected.ruleHeight}));
  EXPECT_PRED2(SameRect, world.Control(1001).rect,
               (RECT{-screen.frameX + expected.margin, expected.messageTop,
                     -screen.frameX + windowWidth - expected.margin,
                     expected.messageTop + expected.messageHeight}));
  for (const SimMove& move : world.os.Moves()) {
    if (move.id == 1006 || move.id == 1001) {
      EXPECT_TRUE(move.repaint) << move.id;
    }
  }
}

TEST_P(PromptLayout, SetsTheTitleFontAtTheScaling) {
  PromptWorld world;
  ShowOnTheScreen(world);
  const SimGdiObject* font = world.os.GdiObject(world.Control(1011).font);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->font.lfHeight, GetParam().expected.titleFontHeight);
}

// Copied as it is where the display is not scaled; stretched, averaging its pixels, where it is.
TEST_P(PromptLayout, DrawsTheBannerAtTheScaling) {
  const Scaled& expected = GetParam().expected;
  PromptWorld world;
  ShowOnTheScreen(world);
  ASSERT_EQ(world.os.Blits().size(), 1u);
  const SimBlit& blit = world.os.Blits()[0];
  EXPECT_TRUE(blit.toPaintDc);
  EXPECT_PRED2(SameRect, blit.rect, (RECT{0, 0, expected.bannerWidth, expected.bannerHeight}));
  EXPECT_EQ(blit.sourceX, 0);
  EXPECT_EQ(blit.sourceY, 0);
  EXPECT_EQ(blit.sourceWidth, kBannerWidth);
  EXPECT_EQ(blit.sourceHeight, kBannerHeight);
  EXPECT_EQ(blit.rop, win::SRCCOPY);
  const bool scaled = expected.bannerWidth != kBannerWidth;
  EXPECT_EQ(blit.stretched, scaled) << "BitBlt unscaled, StretchBlt scaled";
  if (scaled) {
    EXPECT_EQ(blit.stretchMode, win::HALFTONE);
    EXPECT_TRUE(blit.brushAligned) << "the brush origin is set again after HALFTONE";
    EXPECT_EQ(blit.brushOrigin.x, 0);
    EXPECT_EQ(blit.brushOrigin.y, 0);
  } else {
    EXPECT_EQ(blit.stretchMode, win::BLACKONWHITE) << "the paint context's mode is left alone";
  }
  EXPECT_EQ(world.os.DefaultPaints(), 1) << "the base handler ran";
  EXPECT_TRUE(world.os.IconDraws().empty());
}

TEST_P(PromptLayout, LeavesTheOtherControlsWhereTheTemplatePutsThem) {
  const SimScreen& screen = GetParam().screen;
  PromptWorld world;
  ShowOnTheScreen(world);
  for (const SimControlTemplate& control : RestartPromptTemplate().controls) {
    if (control.id == 1006 || control.id == 1001) continue;
    const auto x = [&](int units) { return (units * screen.baseUnitX + 2) / 4; };
    const auto y = [&](int units) { return (units * screen.baseUnitY + 4) / 8; };
    EXPECT_PRED2(SameRect, world.Control(control.id).rect,
                 (RECT{x(control.x), y(control.y), x(control.x) + x(control.width),
                       y(control.y) + y(control.height)}))
        << "control " << control.id;
  }
}

// Nothing in OnInitDialog moves the prompt, so the framework centres it in the work area.
TEST_P(PromptLayout, IsCentredOnTheScreen) {
  SimScreen screen = GetParam().screen;
  screen.workArea = {0, 0, 2560, 1400};
  PromptWorld world;
  world.os.SetScreen(screen);
  world.Show();
  const RECT window = world.Control(0).rect;
  EXPECT_EQ(window.left, (2560 - (window.right - window.left)) / 2) << Show(window);
  EXPECT_EQ(window.top, (1400 - (window.bottom - window.top)) / 2) << Show(window);
}

// Dialog units as Wine lays the template out with IPA Gothic at each scaling (Windows' own fonts
// give other units; the prompt's pixels follow the dots per inch, not the units).
INSTANTIATE_TEST_SUITE_P(
    Screens, PromptLayout,
    testing::Values(
        ScreenCase{"at_96_dpi", Screen(7, 13, 3, 25, 3), kUnscaled, nullptr},
        ScreenCase{"narrow_font", Screen(6, 13, 3, 25, 3), kUnscaled, nullptr},
        ScreenCase{"thick_frame", Screen(7, 13, 8, 31, 8), kUnscaled, nullptr},
        ScreenCase{
            "at_120_dpi", Screen(9, 16, 4, 30, 4, 120), {88, 1, 100, 56, 19, 20, 625, 88}, nullptr},
        ScreenCase{"at_144_dpi",
                   Screen(10, 20, 4, 37, 4, 144),
                   {105, 2, 120, 68, 23, 24, 750, 105},
                   nullptr},
        ScreenCase{"at_192_dpi",
                   Screen(14, 26, 6, 49, 6, 192),
                   {140, 2, 160, 90, 30, 32, 1000, 140},
                   nullptr},
        // A screen that cannot tell its scaling is taken for an unscaled one.
        ScreenCase{"screen_context_refused", Screen(10, 20, 4, 37, 4, 144), kUnscaled, "GetDC"},
        ScreenCase{"scaling_unreadable", Screen(10, 20, 4, 37, 4, 144), kUnscaled,
                   "GetDeviceCaps"}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// A prompt larger than the work area keeps its caption on the screen.
TEST(PromptLayout, KeepsItsCaptionOnASmallScreen) {
  PromptWorld world;
  SimScreen screen;
  screen.workArea = {0, 0, 320, 240};
  world.os.SetScreen(screen);
  world.Show();
  EXPECT_EQ(world.Control(0).rect.left, 0);
  EXPECT_EQ(world.Control(0).rect.top, 0);
}

// --- What OnInitDialog gives the window.

TEST(PromptInit, SetsBothIconsAndTheProductNameAsCaption) {
  PromptWorld world;
  SimDialogTemplate prompt = RestartPromptTemplate();
  prompt.caption = u"caption in the template";
  world.os.AddDialogResource(kRestartPromptId, prompt);
  world.Show();
  const SimDialogWindow& dialog = world.Control(0);
  const win::HICON icon =
      world.os.LoadIconW(SimulatedWindows::OwnModule(), win::MAKEINTRESOURCEW(kProgramIconId));
  EXPECT_EQ(dialog.bigIcon, icon);
  EXPECT_EQ(dialog.smallIcon, icon);
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(dialog.text, u"Zelquor");
  EXPECT_EQ(dialog.parent, nullptr) << "the prompt has no parent window";
}

struct FontCase {
  const char* name;
  int weight;
  bool italic;
  int charset;
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

class PromptTitleFont : public testing::TestWithParam<FontCase> {};

// The title's font is the dialog font's description with four fields changed; the rest, such as
// the character set and the slant, stays the dialog font's.
TEST_P(PromptTitleFont, IsTheDialogFontInBoldSegoeUi) {
  PromptWorld world;
  SimDialogTemplate prompt = RestartPromptTemplate();
  prompt.weight = GetParam().weight;
  prompt.italic = GetParam().italic;
  prompt.charset = GetParam().charset;
  world.os.AddDialogResource(kRestartPromptId, prompt);
  world.Show();

  const SimDialogWindow& title = world.Control(1011);
  const SimGdiObject* font = world.os.GdiObject(title.font);
  ASSERT_NE(font, nullptr) << "the title's font outlives the prompt";
  ASSERT_EQ(font->kind, SimGdiObject::Kind::kFont) << "made by the program";
  const win::LOGFONTW& made = font->font;
  EXPECT_EQ(Utf16ToUtf8(made.lfFaceName), "Segoe UI");
  EXPECT_EQ(made.lfHeight, 16);
  EXPECT_EQ(made.lfWeight, 700);
  EXPECT_EQ(made.lfQuality, win::CLEARTYPE_NATURAL_QUALITY);
  EXPECT_EQ(made.lfItalic, GetParam().italic ? 1 : 0);
  EXPECT_EQ(made.lfCharSet, GetParam().charset);
  EXPECT_FALSE(title.fontRedrawn) << "the title font is set without redrawing";
  // The message keeps the dialog font.
  const SimGdiObject* messageFont = world.os.GdiObject(world.Control(1001).font);
  EXPECT_EQ(messageFont, nullptr) << "the dialog font went with the dialog";
}

INSTANTIATE_TEST_SUITE_P(DialogFonts, PromptTitleFont,
                         testing::Values(FontCase{"as_shipped", 400, false, 0},
                                         FontCase{"shift_jis_italic", 400, true, 128},
                                         FontCase{"light", 300, false, 1}),
                         [](const testing::TestParamInfo<FontCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Colours: white only behind the title.

TEST(PromptColours, PutsOnlyTheTitleOnWhite) {
  PromptWorld world;
  world.Show();
  int replies = 0;
  for (const SimColourReply& reply : world.os.ColourReplies()) {
    ++replies;
    if (reply.id == 1011) {
      EXPECT_EQ(reply.message, win::WM_CTLCOLORSTATIC);
      EXPECT_EQ(reply.brushColour, win::RGB(255, 255, 255));
      EXPECT_EQ(reply.backgroundMode, win::OPAQUE);
      EXPECT_EQ(reply.backgroundColour, win::RGB(255, 255, 255));
    } else {
      EXPECT_EQ(reply.brush, 0) << "control " << reply.id << " keeps the dialog's colours";
      EXPECT_EQ(reply.backgroundColour, win::RGB(240, 240, 240)) << reply.id;
    }
  }
  EXPECT_EQ(replies, 8) << "the dialog and its seven controls were asked";
}

// --- Painting.

TEST(PromptPaint, DrawsNothingWithoutAMemoryContext) {
  PromptWorld world;
  world.os.FailCallsNamed("CreateCompatibleDC");
  EXPECT_EQ(world.Show(), win::IDCANCEL);
  EXPECT_TRUE(world.os.Blits().empty());
  EXPECT_EQ(world.os.DefaultPaints(), 0) << "the base handler did not run";
}

TEST(PromptPaint, DrawsTheIconCentredWhileMinimised) {
  PromptWorld world;
  world.os.SetDialogMinimised();
  world.Show();
  const win::HICON icon =
      world.os.LoadIconW(SimulatedWindows::OwnModule(), win::MAKEINTRESOURCEW(kProgramIconId));
  const SimScreen screen;
  const int clientWidth = (284 * screen.baseUnitX + 2) / 4;
  const int clientHeight = (235 * screen.baseUnitY + 4) / 8;
  ASSERT_EQ(world.os.IconDraws().size(), 1u);
  EXPECT_EQ(world.os.IconDraws()[0].x, (clientWidth - 32 + 1) / 2);
  EXPECT_EQ(world.os.IconDraws()[0].y, (clientHeight - 32 + 1) / 2);
  EXPECT_EQ(world.os.IconDraws()[0].icon, icon);
  EXPECT_EQ(world.os.IconBackgroundsErased(), 1);
  EXPECT_TRUE(world.os.Blits().empty());
  EXPECT_EQ(world.os.DefaultPaints(), 0);
  EXPECT_EQ(world.os.DragIconReply(), reinterpret_cast<win::LRESULT>(icon));
}

// --- Answers.

struct AnswerCase {
  const char* name;
  SimAnswer answer;
  win::INT_PTR expected;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class PromptAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(PromptAnswer, EndsWithTheChosenButton) {
  PromptWorld world;
  world.os.SetAnswer(GetParam().answer);
  EXPECT_EQ(world.Show(), GetParam().expected);
  EXPECT_EQ(world.os.LiveWindowCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PromptAnswer,
    testing::Values(AnswerCase{"restart_later", SimAnswer::kRestartLater, win::IDCANCEL},
                    AnswerCase{"restart_now", SimAnswer::kRestartNow, win::IDOK},
                    AnswerCase{"enter_is_restart_now", SimAnswer::kEnter, win::IDOK},
                    AnswerCase{"cannot_be_made", SimAnswer::kNoDialog, -1}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A prompt whose template is missing cannot be made either.
TEST(PromptAnswer, WithoutItsTemplateCannotBeMade) {
  SimulatedWindows os(kUpdater, u"x");
  CWinApp app(os);
  CPelmarinUpdaterDlg prompt(os);
  EXPECT_EQ(prompt.DoModal(), -1);
  EXPECT_EQ(os.DialogsShown(), 0);
}

// The dialog procedure keeps the dialog object in the window's data; a dialog that could not keep
// it could never be answered, so it ends at once as one that cannot be made.
TEST(PromptAnswer, EndsAsNotMadeWhenItCannotFindItsObject) {
  PromptWorld world;
  world.os.FailCallsNamed("SetWindowLongPtrW");
  EXPECT_EQ(world.Show(), -1);
  EXPECT_EQ(world.os.DialogsShown(), 0);
  EXPECT_EQ(world.os.LiveWindowCount(), 0u);
}

// --- Drawing objects: the brush and the banner go with the prompt, the title font stays.

TEST(PromptDrawingObjects, LeavesOnlyTheTitleFontBehind) {
  PromptWorld world;
  {
    CPelmarinUpdaterDlg prompt(world.os);
    prompt.DoModal();
    std::vector<SimGdiObject::Kind> kinds;
    for (const SimGdiObject& object : world.os.LiveGdiObjects()) kinds.push_back(object.kind);
    EXPECT_EQ(kinds, (std::vector<SimGdiObject::Kind>{SimGdiObject::Kind::kBrush,
                                                      SimGdiObject::Kind::kBitmap,
                                                      SimGdiObject::Kind::kFont}))
        << "brush and banner live as long as the prompt";
  }
  const std::vector<SimGdiObject> live = world.os.LiveGdiObjects();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].kind, SimGdiObject::Kind::kFont);
  EXPECT_EQ(Utf16ToUtf8(live[0].font.lfFaceName), "Segoe UI");
  EXPECT_EQ(world.os.LiveWindowCount(), 0u);
}

}  // namespace
