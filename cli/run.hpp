#pragma once

// One run of either program from its command line: reads the arguments,
// opens the files, converts, closes them and writes exactly one message to
// standard error. Each returns the exit status, 0 or 1.
namespace bin2load {

// bin2load input-file output-file width [start-address]: image to load file.
int run_bin2load(int argc, const char* const argv[]);

// load2bin load-file image-file width [start-address]: load file to image.
int run_load2bin(int argc, const char* const argv[]);

}  // namespace bin2load
