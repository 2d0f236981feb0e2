/* Preloaded into a program (LD_PRELOAD, with KESTRIX_BENCH_PEAK=FILE), writes the peak
 * resident size of that process alone, in KiB, into FILE as it exits. A waiting parent's
 * rusage gives the largest of the process and its children instead: Kestrix's loader would
 * stand in for Kestrix. The children are started without it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char *result;

__attribute__((constructor)) static void start(void)
{
    const char *path = getenv("KESTRIX_BENCH_PEAK");
    result = path ? strdup(path) : NULL;
    unsetenv("KESTRIX_BENCH_PEAK");
    unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) static void end(void)
{
    if (!result)
        return;
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    long peak = -1;
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            peak = strtol(line + 6, NULL, 10);
    if (status)
        fclose(status);
    FILE *out = fopen(result, "w");
    if (out) {
        fprintf(out, "%ld\n", peak);
        fclose(out);
    }
}
