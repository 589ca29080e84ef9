// gq_lexer_tables GRAMMAR OUTPUT HEADER NAMESPACE TABLES [TEXT]
//
// Loads the grammar text of GRAMMAR and writes to OUTPUT the C++ source defining NAMESPACE::TABLES
// (and NAMESPACE::TEXT, the text itself, when given), both declared by HEADER ("-" for none).
// OUTPUT is left alone when it already holds that source, so that nothing built from it is
// rebuilt.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/dialect/parcel/lexer.h"
#include "core/dialect/parcel/lexer_tables.h"

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::cerr << "usage: gq_lexer_tables GRAMMAR OUTPUT HEADER NAMESPACE TABLES [TEXT]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in) {
    std::cerr << "gq_lexer_tables: cannot read " << argv[1] << "\n";
    return 1;
  }
  gq::parcel::Lexer lexer(nullptr);
  if (auto loaded = lexer.LoadString(text); !loaded) {
    std::cerr << argv[1] << ": " << loaded.error().Message << "\n";
    return 1;
  }
  const std::string header = argv[3];
  gq::parcel::TablesSource names{header == "-" ? "" : header, argv[4], argv[5],
                                 argc == 7 ? argv[6] : ""};
  const std::string source = gq::parcel::WriteLexerTables(lexer, names, text);

  std::ifstream old(argv[2], std::ios::binary);
  std::stringstream held;
  held << old.rdbuf();
  if (old && held.str() == source) return 0;
  old.close();
  const std::string temporary = std::string(argv[2]) + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
      std::cerr << "gq_lexer_tables: cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << "gq_lexer_tables: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
