// The updater's compiled resources, read back from the programs that ship and run under Wine: the
// restart prompt's template is exactly the table the simulated Windows uses, the banner is
// 500 x 70 at 24 bits per pixel, and all of them are Japanese (language 1041).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/fake/test_text.h"
#include "tests/fake/updater_resources.h"
#include "tests/pe/dialog_template_reader.h"

namespace {

// The output of a shell command, or an empty text when it fails.
std::string Output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  if (!pipe) return text;
  char buffer[4096];
  for (std::size_t read; (read = fread(buffer, 1, sizeof(buffer), pipe.get())) > 0;) {
    text.append(buffer, read);
  }
  return text;
}

std::string Resource(const std::string& program, int type, int name) {
  return Output("wrestool -x --raw -t " + std::to_string(type) + " -n " + std::to_string(name) +
                " -L 1041 '" + program + "' 2>/dev/null");
}

class UpdaterResources : public testing::TestWithParam<const char*> {};

TEST_P(UpdaterResources, AreJapanese) {
  const std::string listing = Output(std::string("wrestool -l '") + GetParam() + "'");
  for (const char* expected : {"--type=5 --name=129 --language=1041 [type=dialog",
                               "--type=2 --name=130 --language=1041 [type=bitmap",
                               "--type=14 --name=128 --language=1041 [type=group_icon"}) {
    EXPECT_NE(listing.find(expected), std::string::npos) << expected << " in\n" << listing;
  }
}

void ExpectSameControl(const SimControlTemplate& read, const SimControlTemplate& expected) {
  EXPECT_EQ(read.id, expected.id);
  EXPECT_EQ(Utf16ToUtf8(read.windowClass), Utf16ToUtf8(expected.windowClass)) << expected.id;
  EXPECT_EQ(Utf16ToUtf8(read.text), Utf16ToUtf8(expected.text)) << expected.id;
  EXPECT_EQ(read.style, expected.style) << std::hex << "control " << std::dec << expected.id;
  EXPECT_EQ(read.x, expected.x) << expected.id;
  EXPECT_EQ(read.y, expected.y) << expected.id;
  EXPECT_EQ(read.width, expected.width) << expected.id;
  EXPECT_EQ(read.height, expected.height) << expected.id;
}

TEST_P(UpdaterResources, HoldTheRestartPromptAsShipped) {
  const ReadDialog read = ReadDialogTemplate(Resource(GetParam(), 5, kRestartPromptId));
  const SimDialogTemplate expected = RestartPromptTemplate();
  const SimDialogTemplate& dialog = read.dialog;
  EXPECT_EQ(dialog.style, expected.style) << std::hex << dialog.style;
  EXPECT_EQ(dialog.exStyle, expected.exStyle) << std::hex << dialog.exStyle;
  EXPECT_EQ(dialog.x, expected.x);
  EXPECT_EQ(dialog.y, expected.y);
  EXPECT_EQ(dialog.width, expected.width);
  EXPECT_EQ(dialog.height, expected.height);
  EXPECT_EQ(Utf16ToUtf8(dialog.caption), Utf16ToUtf8(expected.caption));
  EXPECT_EQ(dialog.pointSize, expected.pointSize);
  EXPECT_EQ(dialog.weight, expected.weight);
  EXPECT_EQ(dialog.italic, expected.italic);
  EXPECT_EQ(dialog.charset, expected.charset);
  EXPECT_EQ(Utf16ToUtf8(dialog.typeface), Utf16ToUtf8(expected.typeface));
  EXPECT_EQ(read.menu, u"");
  EXPECT_EQ(read.windowClass, u"") << "the dialog manager's own class";
  ASSERT_EQ(dialog.controls.size(), expected.controls.size());
  for (std::size_t i = 0; i < expected.controls.size(); ++i) {
    ExpectSameControl(dialog.controls[i], expected.controls[i]);  // in tab order
    EXPECT_EQ(read.controlExStyles[i], 0u);
  }
  for (win::DWORD help : read.helpIds) EXPECT_EQ(help, 0u);
  EXPECT_EQ(read.extraBytes, 0);
}

TEST_P(UpdaterResources, HoldABannerOf500By70PixelsAt24Bits) {
  const std::string bitmap = Resource(GetParam(), 2, kBannerId);
  ASSERT_GE(bitmap.size(), 40u) << "a bitmap info header";
  const auto field = [&](std::size_t at, std::size_t size) {
    long value = 0;
    for (std::size_t i = size; i-- > 0;)
      value = value << 8 | static_cast<unsigned char>(bitmap[at + i]);
    return value;
  };
  EXPECT_EQ(field(0, 4), 40) << "BITMAPINFOHEADER";
  EXPECT_EQ(field(4, 4), kBannerWidth);
  EXPECT_EQ(field(8, 4), kBannerHeight) << "rows stored bottom-up";
  EXPECT_EQ(field(12, 2), 1) << "planes";
  EXPECT_EQ(field(14, 2), kBannerBitsPerPixel);
  EXPECT_EQ(field(16, 4), 0) << "uncompressed";
  EXPECT_EQ(bitmap.size(), 40u + kBannerWidth * 3 * kBannerHeight) << "header and pixels only";
}

INSTANTIATE_TEST_SUITE_P(Programs, UpdaterResources, testing::Values(ZELQUOR_UPDATER_PROGRAMS),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // The build's folder: .../build/<preset>/bin/ZelquorUpdater.exe.
                           const std::string path = info.param;
                           const std::size_t bin = path.rfind("/bin/");
                           const std::size_t preset = path.rfind('/', bin - 1) + 1;
                           return path.substr(preset, bin - preset);
                         });

}  // namespace
