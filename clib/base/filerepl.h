// The file that a writer of the library puts in the place of the one it is
// named for: written whole or not at all.
//
// The text goes into a new file beside the target, which is synced and
// renamed over the target only once every byte went out; a full disk, a
// refused value half-way or any other failure removes the new file and
// leaves the target as it was (or absent, when there was none). A symbolic
// link is followed to the file it names, which is replaced and the link
// kept; a device or FIFO is written in place, as fopen writes it. A target
// that exists but whose folder takes no new file is written in place too:
// that is how it could always be written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class ReplacedFile {
 public:
  ReplacedFile() = default;
  // A file still open (never committed) is abandoned.
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Opens the file that is to replace `name`; false when it cannot be made,
  // with the target untouched.
  bool open(const char* name);
  // The stream to write; null when nothing is open.
  std::FILE* file() const { return file_; }
  // Writes size bytes; false once any write of the file has failed.
  bool write(const void* data, size_t size);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  // Flushes the file and syncs it to its disk; false once any write of it
  // has failed. Files written as a set are synced, all of them, before the
  // first takes its place.
  bool sync();
  // Flushes, syncs and closes the file and puts it in the target's place.
  // True when the target now holds everything written; false when any
  // write failed, with the target as it was and no file left beside it.
  bool commit();
  // Closes and removes the new file; the target stays as it was.
  void abandon();

 private:
  bool open_in_place(const std::string& target);

  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;  // empty while the target itself is written
  bool failed_ = false;
};
