#include "tests/pe/dialog_template_reader.h"

#include <stdexcept>

namespace {

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  unsigned Word() {
    Need(2);
    const unsigned value = Byte(at_) | Byte(at_ + 1) << 8;
    at_ += 2;
    return value;
  }
  int Short() { return static_cast<short>(Word()); }
  win::DWORD Dword() {
    const win::DWORD low = Word();
    return low | static_cast<win::DWORD>(Word()) << 16;
  }
  unsigned OneByte() {
    Need(1);
    return Byte(at_++);
  }
  std::u16string Text() {
    std::u16string text;
    for (unsigned c = Word(); c != 0; c = Word()) text += static_cast<char16_t>(c);
    return text;
  }
  // A name or a number: 0xFFFF then the number, else NUL-terminated text.
  std::u16string NameOrNumber(bool controlClass) {
    Need(2);
    if (Byte(at_) == 0xFF && Byte(at_ + 1) == 0xFF) {
      at_ += 2;
      const unsigned number = Word();
      if (controlClass) return PredefinedClass(number);
      return u"#" + Ascii(std::to_string(number));
    }
    return Text();
  }
  void AlignToDword() { at_ = (at_ + 3) & ~std::size_t{3}; }
  void Skip(std::size_t count) {
    Need(count);
    at_ += count;
  }

 private:
  static std::u16string Ascii(const std::string& text) { return {text.begin(), text.end()}; }
  static std::u16string PredefinedClass(unsigned number) {
    switch (number) {
      case 0x80:
        return u"Button";
      case 0x81:
        return u"Edit";
      case 0x82:
        return u"Static";
      case 0x83:
        return u"ListBox";
      case 0x84:
        return u"ScrollBar";
      case 0x85:
        return u"ComboBox";
      default:
        return u"#" + Ascii(std::to_string(number));
    }
  }
  unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
  void Need(std::size_t count) const {
    if (at_ + count > bytes_.size()) throw std::runtime_error("the dialog template ends early");
  }

  const std::string& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

ReadDialog ReadDialogTemplate(const std::string& bytes) {
  Reader in(bytes);
  ReadDialog read;
  SimDialogTemplate& dialog = read.dialog;
  if (in.Word() != 1 || in.Word() != 0xFFFF) {
    throw std::runtime_error("not an extended dialog template");
  }
  read.helpIds.push_back(in.Dword());
  dialog.exStyle = in.Dword();
  dialog.style = in.Dword();
  const unsigned count = in.Word();
  dialog.x = in.Short();
  dialog.y = in.Short();
  dialog.width = in.Short();
  dialog.height = in.Short();
  read.menu = in.NameOrNumber(false);
  read.windowClass = in.NameOrNumber(false);
  dialog.caption = in.Text();
  if (dialog.style & win::DS_SETFONT) {
    dialog.pointSize = static_cast<int>(in.Word());
    dialog.weight = static_cast<int>(in.Word());
    dialog.italic = in.OneByte() != 0;
    dialog.charset = static_cast<int>(in.OneByte());
    dialog.typeface = in.Text();
  }
  for (unsigned i = 0; i < count; ++i) {
    in.AlignToDword();
    SimControlTemplate control;
    read.helpIds.push_back(in.Dword());
    read.controlExStyles.push_back(in.Dword());
    control.style = in.Dword();
    control.x = in.Short();
    control.y = in.Short();
    control.width = in.Short();
    control.height = in.Short();
    control.id = static_cast<int>(in.Dword());
    control.windowClass = in.NameOrNumber(true);
    control.text = in.NameOrNumber(false);
    const unsigned extra = in.Word();
    read.extraBytes += static_cast<int>(extra);
    in.Skip(extra);
    dialog.controls.push_back(control);
  }
  return read;
}
