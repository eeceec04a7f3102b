/* The limit of the browsers' path for the benchmark: a native messaging host
 * that only sends each message back as it came, with no parsing, no card and
 * no windows. Ends at the end of its input or on a message over 1 MiB (what
 * the browsers take from a host). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { kMaxMessage = 1024 * 1024 };

int main(void) {
  static char body[kMaxMessage];
  for (;;) {
    uint32_t length;
    if (fread(&length, sizeof length, 1, stdin) != 1) return 0;
    if (length > kMaxMessage) return 1;
    if (fread(body, 1, length, stdin) != length) return 1;
    if (fwrite(&length, sizeof length, 1, stdout) != 1 || fwrite(body, 1, length, stdout) != length) return 1;
    if (fflush(stdout) != 0) return 1;
  }
}
