#include "utils/ini.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace gq::utils {
namespace {

class TINIFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gq_ini_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  TINIFile Load(const std::string& content) {
    std::string path = dir + "/d.ini";
    std::ofstream(path, std::ios::binary) << content;
    return NewTINIFile(path);
  }
  std::string dir;
};

TEST_F(TINIFileTest, ReadsSectionsAndPairs) {
  TINIFile ini = Load(
      "top=1\r\n"
      "  [Dialect]  \r\n"
      "name = x\r\n"
      "; comment=ignored\r\n"
      "no pair here\r\n"
      "\r\n"
      "title=Logo\r\n"
      "title=Later\r\n"
      "[Other\r\n"
      "k=v\r\n");
  EXPECT_EQ(ini.FileName, dir + "/d.ini");
  EXPECT_EQ(ini.ReadString("", "top", "-"), "1");
  EXPECT_EQ(ini.ReadString("Dialect", "name ", "-"), " x");  // key and value are not trimmed
  EXPECT_EQ(ini.ReadString("Dialect", "name", "-"), "-");
  EXPECT_EQ(ini.ReadString("Dialect", "title", "-"), "Later");
  EXPECT_EQ(ini.ReadString("Dialect", "; comment", "-"), "-");
  EXPECT_EQ(ini.ReadString("Othe", "k", "-"), "v");  // the last character goes, "]" or not
  EXPECT_EQ(ini.ReadString("Missing", "k", "dflt"), "dflt");
  EXPECT_EQ(ini.Data.size(), 3u);
}

TEST_F(TINIFileTest, SplitsOnlyAtTheFirstEquals) {
  TINIFile ini = Load("expr=a=b==c\nempty=\n=novalue\n");
  EXPECT_EQ(ini.ReadString("", "expr", "-"), "a=b==c");
  EXPECT_EQ(ini.ReadString("", "empty", "-"), "");
  EXPECT_EQ(ini.ReadString("", "", "-"), "novalue");
}

TEST_F(TINIFileTest, SectionsAppearWithTheirFirstKey) {
  TINIFile ini = Load("[Empty]\n[\nloose=1\n[Full]\nk=v\n");
  EXPECT_EQ(ini.Data.count("Empty"), 0u);
  EXPECT_EQ(ini.ReadString("", "loose", "-"), "1");  // a lone "[" names the section ""
  EXPECT_EQ(ini.ReadString("Full", "k", "-"), "v");
}

TEST_F(TINIFileTest, UnreadableFileGivesAnEmptyObject) {
  TINIFile ini = NewTINIFile(dir + "/missing.ini");
  EXPECT_EQ(ini.FileName, dir + "/missing.ini");
  EXPECT_TRUE(ini.Data.empty());
  EXPECT_EQ(ini.String(), "");
}

TEST_F(TINIFileTest, WriteStringAndString) {
  TINIFile ini = NewTINIFile(dir + "/new.ini");
  ini.WriteString("S", "a", "1");
  ini.WriteString("S", "a", "2");
  EXPECT_EQ(ini.ReadString("S", "a", "-"), "2");
  EXPECT_EQ(ini.String(), "[S]\r\na=2\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/new.ini"));

  ini.WriteString("T", "x", "y=z");
  ini.WriteString("T", "w", "");
  std::string text = ini.String();
  std::ofstream(dir + "/again.ini", std::ios::binary) << text;
  TINIFile again = NewTINIFile(dir + "/again.ini");
  EXPECT_EQ(again.Data, ini.Data);
}

}  // namespace
}  // namespace gq::utils
