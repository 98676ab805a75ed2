// The console shown as the PC's text screen, as a window shows it when there
// is no terminal: the question and the end screen in the 8x16 text font.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "driver/end_screen.h"
#include "host/text_screen.h"
#include "host/virtual/virtual_host.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The text expected in row 0 while the program waits for its answer.
constexpr const char* kQuestion = "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?";

// Copies into the current folder, so a test creates its TempDir first. Only preview.gfx is looked
// for; if one of the others is absent, copy_file throws. GTEST_SKIP returns from this helper
// alone, which is why callers check IsSkipped afterwards.
void CopyDataSet() {
  if (!fs::exists(fs::path(PREVIEW_DATA_DIR) / "preview.gfx"))
    GTEST_SKIP() << "no data set in " PREVIEW_DATA_DIR;
  for (const char* f : {"preview.gfx", "preview1.sfx", "preview2.sfx", "preview3.sfx"}) {
    fs::copy_file(fs::path(PREVIEW_DATA_DIR) / f, f);
  }
}

// True when the cells of row hold text drawn from the 8x16 font's glyphs,
// light grey on black, pixel for pixel.
::testing::AssertionResult RowDrawnInTheTextFont(const std::vector<uint8_t>& pixels, int row,
                                                 const std::string& text) {
  // Stops at the first pixel that differs and names its place, so a failure points to one
  // character cell.
  for (size_t col = 0; col < text.size(); ++col) {
    const uint8_t* glyph = host::TextGlyph(static_cast<uint8_t>(text[col]));
    for (int line = 0; line < host::kTextCellHeight; ++line) {
      for (int x = 0; x < host::kTextCellWidth; ++x) {
        const size_t at = static_cast<size_t>((row * host::kTextCellHeight + line) * host::kTextPixelWidth +
                                              static_cast<int>(col) * host::kTextCellWidth + x);
        // The top bit of a glyph byte is the leftmost pixel: 0x81 lights x 0 and x 7. A lit pixel
        // must be colour 7, any other 0.
        const uint8_t want = (glyph[line] >> (7 - x) & 1) ? 7 : 0;
        if (pixels[at] != want) {
          return ::testing::AssertionFailure() << "row " << row << " column " << col << " ('" << text[col]
                                               << "') line " << line << " x " << x;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Gives one colour index per pixel, the form RowDrawnInTheTextFont compares.
std::vector<uint8_t> Render(const host::TextScreen& s) {
  std::vector<uint8_t> px(host::kTextPixelWidth * host::kTextPixelHeight);
  host::TextScreenRender(s, px.data(), true);
  return px;
}

TEST(ConsoleScreen, TheQuestionAndTheEndScreenAppearInTheTextFont) {
  TempDir dir;
  CopyDataSet();
  // A skip or failure inside CopyDataSet does not end this test by itself.
  if (HasFatalFailure() || IsSkipped()) return;
  host::VirtualHostOptions o = testing_support::QuietOptions({testing_support::WindowKey(10.0, 27, 1)});
  o.answer = "n";
  o.textScreen = true;
  o.wantFrame = [](uint64_t n) { return n == 0; };
  // These locals are captured by reference in the callbacks below, so they are declared before the
  // host and outlive it.
  std::optional<host::TextScreen> firstFrame;
  bool pictureFrame = false;
  o.onTextScreen = [&](uint64_t n, const host::TextScreen& s) {
    // Keeps a copy, so the screen can be examined after the program has moved on to its end
    // screen.
    if (n == 0) firstFrame = s;
  };
  o.onFrame = [&](uint64_t, const host::IndexedFrame&) { pictureFrame = true; };
  host::VirtualHost vhost(o);
  const host::ScopedHost hostScope(vhost);
  const int rc = RunProgram();
  EXPECT_EQ(rc, 0);

  // Frame 0 is scanned out while text mode still shows the question.
  ASSERT_TRUE(firstFrame.has_value());
  EXPECT_EQ(host::TextScreenRowText(*firstFrame, 0), kQuestion);
  EXPECT_TRUE(RowDrawnInTheTextFont(Render(*firstFrame), 0, kQuestion));
  EXPECT_FALSE(pictureFrame) << "a text-mode frame went out as a picture";

  // What the window keeps showing once the program has ended.
  const host::TextScreen& last = vhost.Screen();
  const std::vector<uint8_t> px = Render(last);
  int rowsChecked = 0;
  for (int row = 0; row < 13; ++row) {
    // Built from the stored length, so the text needs no terminating zero.
    const std::string line(EndScreen[row].text, EndScreen[row].length);
    // The expected text loses its trailing blanks. For a line of blanks alone find_last_not_of
    // gives npos, and npos + 1 wraps to 0, which leaves an empty string.
    EXPECT_EQ(host::TextScreenRowText(last, row), line.substr(0, line.find_last_not_of(' ') + 1)) << row;
    // Takes the untrimmed line, so the trailing blanks must be drawn as blank cells too.
    EXPECT_TRUE(RowDrawnInTheTextFont(px, row, line)) << row;
    ++rowsChecked;
  }
  EXPECT_EQ(rowsChecked, 13);
  EXPECT_EQ(host::TextScreenRowText(last, 13), "");
}

// A decoded picture: three bytes a pixel in the order red, green, blue, with no padding between
// rows, so it can be compared directly with RgbOf.
struct Png {
  png_uint_32 width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Reads through libpng's simplified interface; an unreadable or damaged file gives nullopt.
std::optional<Png> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  Png p;
  p.width = image.width;
  p.height = image.height;
  // Asks libpng to convert whatever the file holds to 8-bit RGB. It must come after the header is
  // read, which fills in the file's own format, and before PNG_IMAGE_SIZE, which depends on it:
  // 640 x 400 gives 768000 bytes.
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (!ok) return std::nullopt;
  return p;
}

// Splits each 0xRRGGBB pixel into its bytes, so 0xAA5500 becomes AA, 55, 00. The casts drop
// whatever lies above the low eight bits.
std::vector<uint8_t> RgbOf(const host::TextScreen& s) {
  std::vector<uint32_t> px(host::kTextPixelWidth * host::kTextPixelHeight);
  host::TextScreenRenderRgb(s, px.data(), true);
  std::vector<uint8_t> rgb;
  for (uint32_t p : px) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  return rgb;
}

TEST(ConsoleScreen, TheCaptureToolWritesTextFramesAndTheLastScreenOnlyWhenAsked) {
  TempDir dir;
  CopyDataSet();
  if (HasFatalFailure() || IsSkipped()) return;
  // Runs the tool through the shell with its output discarded and returns its exit code, or -1
  // when the shell itself did not exit normally.
  auto capture = [](const std::string& args) {
    const std::string cmd = PREVIEW_BIN_DIR "/preview-capture " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The question, as frame 0.
  ASSERT_EQ(capture("--answer n --until 1 --text-screen --frames 0 --out shots"), 0);
  std::optional<Png> frame = ReadPng("shots/frame-000000.png");
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->width, 640u);
  EXPECT_EQ(frame->height, 400u);
  // The expected picture is built by writing the question alone to a fresh text screen.
  host::TextScreen question;
  host::TextScreenWrite(question, kQuestion);
  EXPECT_TRUE(frame->rgb == RgbOf(question));

  // Escape at the question: the last screen holds the fatal message after it,
  // as the same run on the virtual host leaves it.
  ASSERT_EQ(capture("--answer '\\e' --text-screen --out last"), 1);
  const std::optional<Png> last = ReadPng("last/console.png");
  ASSERT_TRUE(last.has_value());
  host::VirtualHostOptions o = testing_support::QuietOptions();
  o.answer = "\x1b";
  host::VirtualHost vhost(o);
  const host::ScopedHost hostScope(vhost);
  EXPECT_EQ(RunProgram(), 1);
  // Row 0 must hold more than the bare question; otherwise the comparison below could pass on two
  // screens that both lack the message.
  EXPECT_NE(host::TextScreenRowText(vhost.Screen(), 0), kQuestion);
  EXPECT_TRUE(last->rgb == RgbOf(vhost.Screen()));

  // Off by default: frame 0 is the text mode's black 320x200, no last screen.
  ASSERT_EQ(capture("--answer n --until 1 --frames 0 --out plain"), 0);
  frame = ReadPng("plain/frame-000000.png");
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->width, 320u);
  EXPECT_FALSE(fs::exists("plain/console.png"));
}

}  // namespace
