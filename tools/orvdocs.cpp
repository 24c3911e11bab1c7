// Keeps the user guide in step with the code. docs/status-codes.md is written from the engine's
// own status table; a code block in docs/*.md that follows a line
//   <!-- example: examples/FILE REGION -->
// holds the lines of FILE between "// guide: REGION" and "// guide: end" (without REGION: the
// whole file), their common indentation removed.
//
//   orvdocs status         prints the table of status codes
//   orvdocs check ROOT     reports every part of ROOT/docs that differs; exit 1 if any does
//   orvdocs update ROOT    rewrites those parts
#include "dblib/engine/Status.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const std::string kMarker = "<!-- example: ";

std::string StatusCodes() {
  std::vector<dblib::StatusEntry> entries(dblib::StatusTable().begin(), dblib::StatusTable().end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.code > b.code; });
  std::ostringstream out;
  out << "# Status codes\n\n"
         "The codes, SQL states and messages of the database engine, as "
         "`EAsaException::ErrorCode`,\n"
         "`LastErrorCode` and `LastError` report them (see [the guide](guide.md#errors)). A\n"
         "positive code is a warning, 0 success, a negative code an error. Where a message ends\n"
         "in \"…\", the engine puts the detail of the case there (the name, value or statement\n"
         "concerned); without a detail the message ends before the colon.\n\n"
         "This file is written by `orvdocs update .` (`tools/orvdocs.cpp`) from the engine's\n"
         "status table; a test fails when the two differ.\n\n"
         "| Code | SQL state | Message |\n"
         "|---:|---|---|\n";
  for (const auto& entry : entries) {
    std::string message = entry.message;
    if (const size_t at = message.find("%1"); at != std::string::npos)
      message.replace(at, 2, "…");
    out << "| " << entry.code << " | " << entry.state << " | "
        << (message.empty() ? "(success)" : message) << " |\n";
  }
  return out.str();
}

Lines ReadLines(const fs::path& file) {
  std::ifstream in(file);
  if (!in)
    throw std::runtime_error("cannot read " + file.string());
  Lines lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  return begin == std::string::npos ? std::string() : text.substr(begin);
}

// The lines of a region of an example, their common indentation removed.
Lines Region(const fs::path& file, const std::string& region) {
  const Lines lines = ReadLines(file);
  Lines selected;
  bool inside = region.empty();
  bool found = region.empty();
  for (const std::string& line : lines) {
    const std::string trimmed = Trimmed(line);
    if (!region.empty() && trimmed == "// guide: " + region) {
      inside = found = true;
    } else if (inside && !region.empty() && trimmed == "// guide: end") {
      inside = false;
    } else if (inside && trimmed.rfind("// guide: ", 0) != 0) {
      selected.push_back(line);
    }
  }
  if (!found)
    throw std::runtime_error(file.string() + " has no region " + region);
  size_t indent = std::string::npos;
  for (const std::string& line : selected)
    if (!Trimmed(line).empty())
      indent = std::min(indent, line.find_first_not_of(' '));
  for (std::string& line : selected)
    line = line.size() > indent ? line.substr(indent) : Trimmed(line);
  return selected;
}

// The document with every quoted example as the example holds it now. A marker indented (in a
// list item) indents its code block alike.
Lines WithSamples(const fs::path& root, const Lines& document) {
  Lines result;
  for (size_t i = 0; i < document.size(); ++i) {
    result.push_back(document[i]);
    const std::string marker = Trimmed(document[i]);
    if (marker.rfind(kMarker, 0) != 0)
      continue;
    const std::string indent(document[i].size() - marker.size(), ' ');
    std::istringstream words(marker.substr(kMarker.size(), marker.find(" -->") - kMarker.size()));
    std::string file, region;
    words >> file >> region;
    if (i + 1 >= document.size() || document[i + 1].rfind(indent + "```", 0) != 0)
      throw std::runtime_error("no code block after " + marker);
    result.push_back(document[++i]);
    while (i + 1 < document.size() && document[i + 1] != indent + "```")
      ++i;
    for (const std::string& quoted : Region(root / file, region))
      result.push_back(quoted.empty() ? quoted : indent + quoted);
  }
  return result;
}

// What a file of the documentation should hold.
std::string Expected(const fs::path& root, const fs::path& file) {
  if (file.filename() == "status-codes.md")
    return StatusCodes();
  return Joined(WithSamples(root, ReadLines(file)));
}

int Run(const fs::path& root, bool update) {
  int differing = 0;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root / "docs"))
    if (entry.path().extension() == ".md")
      files.push_back(entry.path());
  if (std::find(files.begin(), files.end(), root / "docs" / "status-codes.md") == files.end())
    files.push_back(root / "docs" / "status-codes.md");
  for (const fs::path& file : files) {
    const std::string expected = Expected(root, file);
    std::string actual;
    if (fs::exists(file))
      actual = Joined(ReadLines(file));
    if (actual == expected)
      continue;
    ++differing;
    if (update) {
      std::ofstream(file) << expected;
      std::cout << "updated " << file.string() << "\n";
    } else {
      std::cout << file.string()
                << " is out of step with the code; run: orvdocs update <source folder>\n";
    }
  }
  return !update && differing > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[]) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "status" && argc == 2) {
      std::cout << StatusCodes();
      return 0;
    }
    if ((command == "check" || command == "update") && argc == 3)
      return Run(argv[2], command == "update");
  } catch (const std::exception& e) {
    std::cerr << "orvdocs: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: orvdocs status | check ROOT | update ROOT\n";
  return 2;
}
