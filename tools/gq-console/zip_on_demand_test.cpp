/*
 * Builds a small archive in a memory buffer, copies out its bytes, then opens those bytes as a
 * second, read-only archive and compares what comes back with what was put in. The order matters:
 * entries and their attributes are set before the archive is closed, and the buffer holds the
 * finished archive only after that close.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An archive made and read back in memory, every call going through the forwarding functions
// to the library opened on the first of them.
TEST(ZipOnDemand, ArchiveMadeAndReadBackInMemory) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  ASSERT_NE(target, nullptr) << zip_error_strerror(&error);
  // The opened archive takes over one reference to the source and drops it in zip_close; this
  // extra one keeps the buffer readable afterwards, until zip_source_free.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);

  const std::string text = "print 3 + 4\n";
  // The final 0 leaves the bytes owned by `text`. They are not copied, so `text` must stay alive
  // and unchanged until zip_close has read them.
  zip_source_t* file = zip_source_buffer(archive, text.data(), text.size(), 0);
  ASSERT_NE(file, nullptr) << zip_strerror(archive);
  ASSERT_GE(zip_dir_add(archive, "programs", ZIP_FL_ENC_UTF_8), 0) << zip_strerror(archive);
  const zip_int64_t index = zip_file_add(archive, "programs/sum.lgo", file, ZIP_FL_ENC_UTF_8);
  ASSERT_GE(index, 0) << zip_strerror(archive);
  EXPECT_EQ(zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 9), 0);
  EXPECT_EQ(zip_file_set_comment(archive, index, "sum", 3, 0), 0);
  // The Unix mode sits in the upper 16 bits, so the read side shifts right by 16 to get 0644 back.
  EXPECT_EQ(zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, 0644u << 16), 0);
  EXPECT_EQ(zip_file_set_mtime(archive, index, 1700000000, 0), 0);
  ASSERT_EQ(zip_close(archive), 0);

  zip_stat_t stat;
  ASSERT_EQ(zip_source_stat(target, &stat), 0);
  ASSERT_EQ(zip_source_open(target), 0);
  std::vector<char> bytes(stat.size);
  ASSERT_EQ(zip_source_read(target, bytes.data(), bytes.size()),
            static_cast<zip_int64_t>(bytes.size()));
  zip_source_close(target);
  zip_source_free(target);

  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  ASSERT_NE(source, nullptr);
  zip_t* read = zip_open_from_source(source, ZIP_RDONLY, &error);
  ASSERT_NE(read, nullptr) << zip_error_strerror(&error);
  // Entry 0 is the folder and entry 1 the file, in the order they were added.
  ASSERT_EQ(zip_get_num_entries(read, 0), 2);
  ASSERT_EQ(zip_stat_index(read, 1, 0, &stat), 0);
  EXPECT_STREQ(stat.name, "programs/sum.lgo");
  EXPECT_EQ(stat.size, text.size());
  zip_uint32_t length = 0;
  const char* comment = zip_file_get_comment(read, 1, &length, 0);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(std::string(comment, length), "sum");
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  ASSERT_EQ(zip_file_get_external_attributes(read, 1, 0, &system, &attributes), 0);
  EXPECT_EQ(system, ZIP_OPSYS_UNIX);
  EXPECT_EQ(attributes >> 16, 0644u);

  zip_file_t* entry = zip_fopen_index(read, 1, 0);
  ASSERT_NE(entry, nullptr) << zip_strerror(read);
  std::string back(text.size(), '\0');
  EXPECT_EQ(zip_fread(entry, back.data(), back.size()), static_cast<zip_int64_t>(text.size()));
  EXPECT_EQ(back, text);
  EXPECT_STREQ(zip_file_strerror(entry), "No error");
  EXPECT_EQ(zip_fclose(entry), 0);
  // Closes the archive without writing anything and releases `source` with it.
  zip_discard(read);
  zip_error_fini(&error);
}

}  // namespace
