/*
 * Serves the engine's requests for input from the queues of one FakeHost and records there what
 * the engine writes and asks for. The callbacks that touch it go through gHost, which ConsoleRun
 * sets before INIT and clears after DELETEQUORV, so they must not run outside that span. Console
 * text gathers in partial until a line end moves it to out; text() and printed() look at both.
 */
#include "fakehost.h"

#include <algorithm>
#include <cstring>

FakeHost *gHost = nullptr;

std::string FakeHost::text() const {
  std::string all;
  for (const std::string &l : out) all += l + "\n";
  return all + partial;
}

bool FakeHost::printed(const std::string &fragment) const {
  return text().find(fragment) != std::string::npos;
}

namespace {

// A line into the engine's room: the characters, then a NUL when it fits.
void handOver(const std::string &line, char *buffer, int32_t *length) {
  // length comes in as the room and goes out as the characters copied; a longer line is cut, and
  // one that fills the room gets no NUL.
  const int32_t n = std::min<int32_t>(*length, static_cast<int32_t>(line.size()));
  std::memcpy(buffer, line.data(), static_cast<std::size_t>(n));
  if (n < *length) buffer[n] = 0;
  *length = n;
}

}  // namespace

extern "C" {

TLV_EXPORT void PRINTB(void) {}

TLV_EXPORT int32_t MORE(void) {
  gHost->moreAt.push_back(gHost->out.size());
  return gHost->moreAnswer;
}

TLV_EXPORT void READCL(char *, int32_t *) {}

TLV_EXPORT void TEXTOUTF(const char *text, int32_t *cellLength, int32_t *lineEnd, int32_t *) {
  // Text of cell length 2 is kept out of the console lines, so printed() does not find prompts.
  if (*cellLength == 2) {
    gHost->prompts.emplace_back(text);
    return;
  }
  gHost->partial += text;
  if (*lineEnd != 0) {
    gHost->out.push_back(gHost->partial);
    gHost->partial.clear();
  }
}

TLV_EXPORT void GETRSPC(const char *promptCells, char *line, int32_t *length) {
  ++gHost->responseCalls;
  std::string cells;
  // Only a pair of zero bytes ends the text, as a single one may be half of a cell.
  for (int k = 0; promptCells[k] != 0 || promptCells[k + 1] != 0; k += 2)
    cells.append(promptCells + k, 2);
  gHost->responsePrompts.push_back(cells);
  if (gHost->responses.empty()) {
    *length = 0;
    return;
  }
  handOver(gHost->responses.front(), line, length);
  gHost->responses.pop_front();
}

TLV_EXPORT void EVENTLOOP(char *line, int32_t *length, int32_t *flags) {
  const int k = ++gHost->eventCalls;
  gHost->eventAt.push_back(gHost->out.size());
  const auto hook = gHost->atEvent.find(k);
  // The hook runs before the queue is checked, so it can also run in the call that reports the
  // quit.
  if (hook != gHost->atEvent.end()) hook->second();
  *flags = 0;
  if (gHost->lines.empty()) {
    *length = 0;
    *flags = 1;
    return;
  }
  handOver(gHost->lines.front(), line, length);
  gHost->lines.pop_front();
}

TLV_EXPORT void WARN(const char *text, int32_t *, int32_t *answer) {
  gHost->warnings.emplace_back(text);
  *answer = gHost->warnAnswer;
}

TLV_EXPORT void FGETFILENAME2(int32_t *mode, int32_t *length, char *name) {
  gHost->fileModes.push_back(*mode);
  gHost->fileRooms.push_back(*length);
  if (gHost->fileNames.empty()) {
    *length = 0;
    return;
  }
  handOver(gHost->fileNames.front(), name, length);
  gHost->fileNames.pop_front();
}

}  // extern "C"
