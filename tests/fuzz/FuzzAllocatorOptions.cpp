// The address sanitizer's allocator settings for every fuzz target (the
// ASAN_OPTIONS of a run still take precedence). None changes what is
// detected:
// - Free memory is never handed back to the system: the next input takes
//   the same amount again, and every page handed back faults in anew, which
//   on a busy virtual machine costs more than most inputs' own work (the
//   restoration chain ran two thirds more inputs a minute without it).
// - A quarantine of 8 MB instead of 256: an input frees a few megabytes at
//   most, so memory freed by an input is still not reused within it (nor by
//   the inputs right after it), while the allocator cycles through a small
//   stretch of memory and the caches stay warm, its own and those of the
//   targets running beside it (a fast target cycling through 32 MB slowed
//   the disc image target beside it by a third).
// - A new block is not filled with a marker byte first. The marker only
//   makes a read of memory nobody wrote stand out to a person reading a
//   dump; the sanitizer reports no such read either way. Filling the first
//   4 KB of every block cost the disc image and the restoration chain a
//   seventh of their inputs.
// - Four frames of the call stack of each allocation and release are kept
//   instead of thirty: a report still shows where the memory came from and
//   went, only less of the history above that. Walking and storing the
//   stacks of the thousands of blocks an input allocates took a sixteenth of
//   the disc image target's time.

extern "C" const char* __asan_default_options()
{
    return "allocator_release_to_os_interval_ms=-1:quarantine_size_mb=8:max_malloc_fill_size=0:malloc_"
           "context_size=4";
}
