// zr_asset_gen: turns files into C++ sources at build time.
//
//   zr_asset_gen bundle --dir DIR [--entry /KEY] --function NS::NAME --out FILE.cpp
//       an AssetBundle of every regular file under DIR, Brotli at best quality, keyed
//       "/<relative path>", with the script hash of the entry file
//   zr_asset_gen texts --function NS::NAME --out FILE.cpp FILE...
//       a lookup from each file's base name to its text
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bundle_source.hpp"
#include "cpp_source.hpp"

namespace fs = std::filesystem;
using namespace zr::asset_gen;

namespace {

// Exit code 2 stands for a wrong command line, while 1 is used when reading, building or writing
// fails.
int usage() {
  std::fprintf(stderr,
               "usage: zr_asset_gen bundle --dir DIR [--entry /KEY] --function NAME --out FILE\n"
               "       zr_asset_gen texts --function NAME --out FILE FILE...\n");
  return 2;
}

// An empty file gives an empty string, which is a valid result; only nullopt makes the callers
// stop.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

struct Options {
  std::string mode;
  std::string dir, entry, function, out;
  std::vector<std::string> files;
};

// Collects the arguments without judging the mode, which main() does. The function name and the
// output path are needed in both modes, so their absence is refused here. An option given twice
// keeps its last value.
bool parse_options(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.mode = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves the loop's own index forward, so the value is not read again as an argument. It fails
    // when the option is the last argument.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--dir") {
      if (!value(options.dir)) return false;
    } else if (arg == "--entry") {
      if (!value(options.entry)) return false;
    } else if (arg == "--function") {
      if (!value(options.function)) return false;
    } else if (arg == "--out") {
      if (!value(options.out)) return false;
    } else if (arg.starts_with("--")) {
      // Refused, so that a mistyped option is not taken for a file name.
      return false;
    } else {
      options.files.push_back(arg);
    }
  }
  return !options.function.empty() && !options.out.empty();
}

int make_bundle(const Options& options, const QualifiedName& function) {
  std::error_code ec;
  if (!fs::is_directory(options.dir, ec)) {
    std::fprintf(stderr, "zr_asset_gen: %s is not a folder\n", options.dir.c_str());
    return 1;
  }
  std::vector<SourceFile> files;
  // The error_code forms do not throw on a listing error; the loop just ends, and the check after
  // it tells an error from a normal end.
  for (fs::recursive_directory_iterator it(options.dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // The key is the path below the folder with forward slashes: DIR/assets/app.js becomes
    // "/assets/app.js".
    const fs::path relative = it->path().lexically_relative(options.dir);
    std::optional<std::string> bytes = read_file(it->path());
    if (!bytes) {
      std::fprintf(stderr, "zr_asset_gen: cannot read %s\n", it->path().c_str());
      return 1;
    }
    files.push_back({"/" + relative.generic_string(), std::move(*bytes)});
  }
  if (ec) {
    std::fprintf(stderr, "zr_asset_gen: cannot list %s: %s\n", options.dir.c_str(), ec.message().c_str());
    return 1;
  }
  // The order of a directory listing is unspecified. Sorting by key gives the same text for the
  // same files, without which write_if_changed() would rewrite the output needlessly.
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });

  std::string source;
  if (!bundle_source(files, options.entry, function, source)) return 1;
  return write_if_changed(options.out, source) ? 0 : 1;
}

int make_texts(const Options& options, const QualifiedName& function) {
  std::vector<SourceFile> files;
  for (const std::string& name : options.files) {
    std::optional<std::string> text = read_file(name);
    if (!text) {
      std::fprintf(stderr, "zr_asset_gen: cannot read %s\n", name.c_str());
      return 1;
    }
    // Only the base name becomes the key, so the folder a file was given with does not show in the
    // lookup.
    files.push_back({fs::path(name).filename().string(), std::move(*text)});
  }
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return write_if_changed(options.out, texts_source(files, function)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) return usage();
  QualifiedName function;
  // Checked before any input is read, since both modes put this name into the generated source.
  if (!split_qualified_name(options.function, function)) {
    std::fprintf(stderr, "zr_asset_gen: %s is not a function name\n", options.function.c_str());
    return 2;
  }
  // A bundle takes its files from the folder alone, so a missing --dir or a loose file name leads
  // to the usage text, as an unknown mode does.
  if (options.mode == "bundle" && !options.dir.empty() && options.files.empty()) {
    return make_bundle(options, function);
  }
  if (options.mode == "texts") return make_texts(options, function);
  return usage();
}
