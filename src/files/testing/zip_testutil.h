/*
 * Builds a zip archive from a list of entries and returns its bytes, without touching the disk.
 * MakeZip lets libzip write into a growable buffer source, then reads that source back into a
 * string.
 */
#pragma once
// Test support: zip archives built in memory.

#include <zip.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace gq::files::testsupport {

struct Entry {
  Entry(std::string n, std::string c = "", bool dos = false, std::string note = "")
      : name(std::move(n)), content(std::move(c)), dos_directory(dos), comment(std::move(note)) {}
  std::string name;
  std::string content;
  bool dos_directory;  // mark as a folder by attribute only
  std::string comment;
};

// Builds an archive in memory with libzip.
inline std::string MakeZip(std::initializer_list<Entry> entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
  // Closing the archive gives up its reference to the source; this extra one keeps the buffer
  // readable afterwards, until the zip_source_free below.
  zip_source_keep(src);
  for (const auto& e : entries) {
    zip_int64_t index;
    if (e.name.ends_with("/")) {
      index = zip_dir_add(za, e.name.c_str(), 0);
    } else {
      // The buffer is not copied, and libzip reads it in zip_close, so the entries must live until
      // then.
      zip_source_t* data = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
      index = zip_file_add(za, e.name.c_str(), data, 0);
    }
    if (e.dos_directory) zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_DOS, 16);
    if (!e.comment.empty()) zip_file_set_comment(za, index, e.comment.data(), e.comment.size(), 0);
  }
  zip_close(za);
  zip_stat_t st;
  zip_source_stat(src, &st);
  std::string bytes(st.size, '\0');
  zip_source_open(src);
  zip_source_read(src, bytes.data(), st.size);
  zip_source_close(src);
  zip_source_free(src);
  return bytes;
}

}  // namespace gq::files::testsupport
