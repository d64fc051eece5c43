/* A host's own library that defines QVgetVersionInfo under its own version
 * node; test_embed links it ahead of telvd10. */
#include <string.h>

__attribute__((visibility("default"))) void QVgetVersionInfo(char *version, char *date) {
  strcpy(version, "HOST-0.0");
  strcpy(date, "HOST DATE");
}
