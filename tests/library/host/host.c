/* Decodes one known frame at width 8 through the linked library. Exits 0 when
 * the samples and counters are right, 1 otherwise. */
#include <stdint.h>
#include <stdio.h>

#include <Morvela.h>

int main(void) {
  static const uint8_t frame[] = {0x59, 0xED, 0x01};
  static const uint8_t expected[] = {171, 170, 170};
  uint8_t samples[3] = {0, 0, 0};
  uint16_t count = 3;
  uint16_t length = sizeof frame;
  int i;

  if (bFMorvelaInitialization(8) != 1) return fprintf(stderr, "initialization refused\n"), 1;
  if (bFMorvelaUnZip(samples, &count, frame, &length) != 1) return fprintf(stderr, "decode failed\n"), 1;
  if (count != 3 || length != 1) return fprintf(stderr, "count %u, length %u\n", count, length), 1;
  for (i = 0; i < 3; ++i)
    if (samples[i] != expected[i]) return fprintf(stderr, "sample %d is %u\n", i, samples[i]), 1;
  if (bFMorvelaFinalization() != 1) return fprintf(stderr, "finalization refused\n"), 1;
  return 0;
}
