// Looks at a screenshot of the restart prompt as a person would:
//   prompt_picture_check SCREENSHOT.ppm BANNER.bmp PROMPT.txt
// SCREENSHOT is the whole screen (binary PPM), BANNER the updater's banner bitmap, PROMPT the
// scenario runner's description of the prompt (where its client area, title and message lie).
// Checks that the banner fills the top 70 rows, that the title stands on white, that there is
// dark text below the rule, and that the buttons' row sits at the bottom. Prints one line per
// check; the exit status is the number of failed checks.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Colour {
  int r, g, b;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;  // rows top first
  const Colour& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A binary PPM (P6, 8 bits per channel).
Picture ReadPpm(const std::string& path) {
  const std::string data = ReadFile(path);
  std::istringstream header(data);
  std::string magic;
  int maximum = 0;
  Picture picture;
  header >> magic >> picture.width >> picture.height >> maximum;
  if (magic != "P6" || maximum != 255) throw std::runtime_error(path + " is not an 8-bit P6 PPM");
  std::size_t at = static_cast<std::size_t>(header.tellg()) + 1;
  for (int i = 0; i < picture.width * picture.height; ++i, at += 3) {
    picture.pixels.push_back({static_cast<unsigned char>(data.at(at)),
                              static_cast<unsigned char>(data.at(at + 1)),
                              static_cast<unsigned char>(data.at(at + 2))});
  }
  return picture;
}

// A 24-bit BMP file, rows stored bottom-up in BGR order.
Picture ReadBmp(const std::string& path) {
  const std::string data = ReadFile(path);
  const auto field = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(data.at(at)) |
                            static_cast<unsigned char>(data.at(at + 1)) << 8 |
                            static_cast<unsigned char>(data.at(at + 2)) << 16 |
                            static_cast<unsigned char>(data.at(at + 3)) << 24);
  };
  Picture picture;
  const int offset = field(10);
  picture.width = field(18);
  picture.height = field(22);
  const int stride = (picture.width * 3 + 3) / 4 * 4;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t row = offset + static_cast<std::size_t>(picture.height - 1 - y) * stride;
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t at = row + 3 * x;
      picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = {
          static_cast<unsigned char>(data.at(at + 2)), static_cast<unsigned char>(data.at(at + 1)),
          static_cast<unsigned char>(data.at(at))};
    }
  }
  return picture;
}

bool Near(const Colour& a, const Colour& b) {
  return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}
bool IsWhite(const Colour& c) { return c.r == 255 && c.g == 255 && c.b == 255; }
bool IsDark(const Colour& c) { return (c.r * 3 + c.g * 6 + c.b) / 10 < 100; }

int failures = 0;

void Check(bool passed, const std::string& what) {
  std::cout << (passed ? "ok   " : "FAIL ") << what << "\n";
  if (!passed) ++failures;
}

// The client area's pixels, in client coordinates.
struct Client {
  const Picture& screen;
  int left, top, width, height;
  const Colour& At(int x, int y) const { return screen.At(left + x, top + y); }
  // Dark pixels in `area`, and the colour most of the area has.
  int DarkIn(const Rect& area, Colour* common = nullptr) const {
    int dark = 0;
    std::map<int, int> counts;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const Colour& c = At(x, y);
        if (IsDark(c)) ++dark;
        ++counts[c.r << 16 | c.g << 8 | c.b];
      }
    }
    if (common != nullptr) {
      int best = -1;
      for (const auto& [value, count] : counts) {
        if (count > best) {
          best = count;
          *common = {value >> 16, (value >> 8) & 0xFF, value & 0xFF};
        }
      }
    }
    return dark;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: prompt_picture_check SCREENSHOT.ppm BANNER.bmp PROMPT.txt\n";
    return 100;
  }
  try {
    const Picture screen = ReadPpm(argv[1]);
    const Picture banner = ReadBmp(argv[2]);
    int left = -1, top = -1, width = 0, height = 0;
    std::map<int, Rect> controls;
    std::istringstream lines(ReadFile(argv[3]));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "client") words >> left >> top >> width >> height;
      if (word == "control") {
        int id = 0;
        Rect rect;
        words >> id >> rect.left >> rect.top >> rect.right >> rect.bottom;
        controls[id] = rect;
      }
    }
    if (left < 0 || top < 0 || left + width > screen.width || top + height > screen.height ||
        !controls.count(1011) || !controls.count(1001)) {
      std::cout << "FAIL the prompt's client area is not on the screenshot\n";
      return 1;
    }
    const Client client{screen, left, top, width, height};
    const Rect title = controls[1011];
    const Rect message = controls[1001];

    // The banner: every pixel of the top 70 rows that the title does not cover is the banner's.
    int compared = 0, same = 0, sameColoured = 0;
    for (int y = 0; y < 70; ++y) {
      for (int x = 0; x < std::min(width, banner.width); ++x) {
        if (title.Contains(x, y)) continue;
        ++compared;
        if (Near(client.At(x, y), banner.At(x, y))) {
          ++same;
          if (!IsWhite(banner.At(x, y))) ++sameColoured;
        }
      }
    }
    Check(compared > 0 && same * 100 >= compared * 98 && sameColoured >= 1000,
          "the banner fills the top 70 rows (" + std::to_string(same) + " of " +
              std::to_string(compared) + " pixels as drawn, " + std::to_string(sameColoured) +
              " of them coloured)");

    // The title: dark letters on white.
    Colour titleBackground{};
    const int titleDark = client.DarkIn(title, &titleBackground);
    Check(IsWhite(titleBackground) && titleDark >= 30,
          "the title stands on white (" + std::to_string(titleDark) + " dark pixels)");

    // The message below the rule: dark text on the dialog's face, not on white.
    Colour messageBackground{};
    const int messageDark = client.DarkIn(message, &messageBackground);
    Check(message.top >= 70 && messageDark >= 50 && !IsWhite(messageBackground),
          "dark text below the rule (" + std::to_string(messageDark) + " dark pixels)");

    // The buttons' row: lettering at the bottom right, none in the bottom left quarter and none
    // between the message and the buttons.
    const Rect buttons{width / 2, height - height / 10, width, height};
    const Rect leftCorner{0, height - height / 10, width / 4, height};
    const Rect empty{0, message.bottom + 4, width, height - height / 5};
    const int buttonDark = client.DarkIn(buttons);
    Check(buttonDark >= 50 && client.DarkIn(leftCorner) == 0 && client.DarkIn(empty) == 0,
          "the buttons' row sits at the bottom right (" + std::to_string(buttonDark) +
              " dark pixels)");
  } catch (const std::exception& error) {
    std::cout << "FAIL " << error.what() << "\n";
    return 1;
  }
  return failures;
}
