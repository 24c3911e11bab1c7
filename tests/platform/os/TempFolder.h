#pragma once
// A temporary folder of one test, removed with everything in it, and helpers around it.
#include "platform/rtl/String.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace ostest {

class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvos-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    FPath = std::filesystem::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  vcl::String Name() const { return vcl::Utf8ToString(FPath.string()); }

  // Makes a file (and its folders) below the folder and returns its full name.
  std::filesystem::path MakeFile(const std::filesystem::path& relative,
                                 const std::string& content = "x") const {
    const std::filesystem::path file = FPath / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << content;
    return file;
  }

private:
  std::filesystem::path FPath;
};

// Sets an environment variable (nullopt: removes it) and puts the old value back.
class EnvironmentScope {
public:
  EnvironmentScope(const char* name, std::optional<std::string> value) : FName(name) {
    if (const char* old = std::getenv(name))
      FOld = old;
    Apply(value);
  }
  ~EnvironmentScope() { Apply(FOld); }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
  void Apply(const std::optional<std::string>& value) {
    if (value)
      setenv(FName.c_str(), value->c_str(), 1);
    else
      unsetenv(FName.c_str());
  }
  std::string FName;
  std::optional<std::string> FOld;
};

// Makes a folder current and goes back to the one before.
class CurrentDirScope {
public:
  explicit CurrentDirScope(const std::filesystem::path& folder)
      : FOld(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentDirScope() {
    std::error_code ignored;
    std::filesystem::current_path(FOld, ignored);
  }
  CurrentDirScope(const CurrentDirScope&) = delete;
  CurrentDirScope& operator=(const CurrentDirScope&) = delete;

private:
  std::filesystem::path FOld;
};

} // namespace ostest
