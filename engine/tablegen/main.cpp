// nvtablegen: writes a grammar module's parse tables as C++ source, or the contract
// header the code that works on its phrases takes its names from (productions,
// "case" texts, actions, features).
//   nvtablegen <grammar> <header out> <source out> <namespace> <header as included>
//   nvtablegen --contract <grammar> <features> <header out> <namespace> <macro>
// Fails (exit 1, outputs untouched) on a malformed grammar or an inconsistent table,
// so a bad grammar stops the build.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tablegen/GrammarTables.h"

namespace {

// Written beside the target and renamed over it, so a failed run leaves no half file.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) throw tablegen::Error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, path);
}

tablegen::Grammar Read(const std::filesystem::path& grammarPath) {
  std::ifstream in(grammarPath);
  if (!in) throw tablegen::Error("cannot open " + grammarPath.string());
  return tablegen::ReadGrammar(in, grammarPath.string());
}

std::vector<tablegen::Feature> ReadFeatures(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw tablegen::Error("cannot open " + path.string());
  return tablegen::ReadFeatures(in, path.string());
}

}  // namespace

int main(int argc, char** argv) {
  const bool contract = argc == 7 && std::string(argv[1]) == "--contract";
  if (argc != 6 && !contract) {
    std::cerr << "usage: nvtablegen <grammar> <header out> <source out> <namespace> "
                 "<header as included>\n"
                 "       nvtablegen --contract <grammar> <features> <header out> <namespace> "
                 "<macro>\n";
    return 2;
  }
  try {
    if (contract) {
      const std::filesystem::path grammarPath = argv[2], featuresPath = argv[3];
      tablegen::Grammar grammar = Read(grammarPath);
      std::vector<tablegen::Feature> features = ReadFeatures(featuresPath);
      std::ostringstream header;
      tablegen::WriteContract(header, grammar, features,
                              {argv[5], argv[6], grammarPath.filename().string(),
                               featuresPath.filename().string()});
      WriteFileAtomically(argv[4], header.str());
      return 0;
    }
    const std::filesystem::path grammarPath = argv[1];
    tablegen::Grammar grammar = Read(grammarPath);
    tablegen::Tables tables = tablegen::DeriveTables(grammar);
    tablegen::ValidateTables(grammar, tables);

    tablegen::Names names{argv[4], argv[5], grammarPath.filename().string()};
    std::ostringstream header, source;
    tablegen::WriteHeader(header, grammar, tables, names);
    tablegen::WriteSource(source, grammar, tables, names);
    WriteFileAtomically(argv[2], header.str());
    WriteFileAtomically(argv[3], source.str());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "nvtablegen: " << e.what() << "\n";
    return 1;
  }
}
