// A test host of the console engine: the eight host functions serve lines
// from a script and record what the engine writes, prompts, pauses, warns
// and asks for. Hooks run inside EVENTLOOP, where a host may call the
// engine's model and input-level routines.
#ifndef TESTS_CONSOLE_FAKEHOST_H
#define TESTS_CONSOLE_FAKEHOST_H

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "telvf10.h"

struct FakeHost {
  std::deque<std::string> lines;      // EVENTLOOP's lines; empty: quit
  std::deque<std::string> responses;  // GETRSPC's lines
  std::deque<std::string> fileNames;  // FGETFILENAME2's answers
  // Run inside EVENTLOOP call k (1-based) before it hands over its line.
  std::map<int, std::function<void()>> atEvent;

  int eventCalls = 0;
  int responseCalls = 0;
  std::vector<std::string> out;          // finished console lines
  std::string partial;                   // the console line being written
  std::vector<std::string> prompts;      // TEXTOUTF texts of cell length 2
  std::vector<std::string> responsePrompts;
  std::vector<std::size_t> moreAt;       // out.size() at each MORE
  int32_t moreAnswer = 0;                // MORE's answer: nonzero ends the listing
  std::vector<std::size_t> eventAt;      // out.size() at each EVENTLOOP
  std::vector<std::string> warnings;
  int32_t warnAnswer = 0;
  std::vector<int32_t> fileModes, fileRooms;

  std::string text() const;  // the finished lines joined by line feeds
  bool printed(const std::string &fragment) const;
};

extern FakeHost *gHost;

#endif
