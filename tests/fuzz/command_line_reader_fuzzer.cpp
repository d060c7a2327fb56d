// The argument reader on raw command-line text: it never reads past the text's NUL and splits it as
// the C runtime does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/command_line_reader.h"
#include "tests/fuzz/c_runtime_split.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = DecodeText(data, size);
  // Exactly as long as the text and its NUL, so that a read past the end is caught. The text may
  // hold NULs of its own: the command line ends at the first.
  std::unique_ptr<char16_t[]> line(new char16_t[text.size() + 1]);
  text.copy(line.get(), text.size());
  line[text.size()] = u'\0';

  CommandLineReader reader(line.get());
  std::vector<std::u16string> read = {
      std::u16string(reader.ProgramName().GetString(), reader.ProgramName().GetLength())};
  for (CString argument; reader.Next(argument);) {
    read.emplace_back(argument.GetString(), argument.GetLength());
  }

  Require(read == SplitLikeTheCRuntime(BeforeNul(text)), "splits as the C runtime does");
  return 0;
}
